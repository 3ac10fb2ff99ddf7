#ifndef VY_DIVEVIEW_QCPSTRINGLEGENDITEM_H
#define VY_DIVEVIEW_QCPSTRINGLEGENDITEM_H

#include <qcustomplot.h>

// A legend row that shows only a text, shifted right by an indent. It never clips or elides: a
// text wider than its cell runs over the neighbouring area.
class QCPStringLegendItem : public QCPAbstractLegendItem
{
    Q_OBJECT

public:
    QCPStringLegendItem(QCPLegend *parent, const QString &text, int indent);
    ~QCPStringLegendItem() override;

    QString text() const { return m_text; }
    int indent() const { return m_indent; }
    // Does not repaint; the caller replots.
    void setText(const QString &text);

protected:
    void draw(QCPPainter *painter) override;

private:
    QString m_text;
    int m_indent = 0;
};

#endif // VY_DIVEVIEW_QCPSTRINGLEGENDITEM_H
