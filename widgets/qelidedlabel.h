#ifndef QELIDEDLABEL_H
#define QELIDEDLABEL_H

#include <QLabel>

// A label that shortens a long text with an ellipsis to fit its width. The shown text is always
// computed from the full text, so a label that grows shows more of it again.
class QElidedLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(bool elided READ isElided)
    Q_PROPERTY(Qt::TextElideMode elideMode READ elideMode WRITE setElideMode)

public:
    explicit QElidedLabel(QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    bool isElided() const { return m_elided; }
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    QString fullText() const { return m_fullText; }

public slots:
    void setText(const QString &text);
    void setElideMode(Qt::TextElideMode elideMode);
    QString elideText(const QString &text, int width);

signals:
    void elisionChanged(bool elided);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_elided = false;
    Qt::TextElideMode m_elideMode = Qt::ElideMiddle;
    QString m_shownText;
    QString m_fullText;
};

#endif // QELIDEDLABEL_H
