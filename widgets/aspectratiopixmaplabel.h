#ifndef ASPECTRATIOPIXMAPLABEL_H
#define ASPECTRATIOPIXMAPLABEL_H

#include <QLabel>
#include <QPixmap>
#include <QResizeEvent> // complete type for the resizeEvent slot

// A picture that keeps its proportions: the label always shows a copy of the kept picture scaled
// to fit its current size.
class AspectRatioPixmapLabel : public QLabel
{
    Q_OBJECT

public:
    explicit AspectRatioPixmapLabel(QWidget *parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

public slots:
    void setPixmap(const QPixmap &pixmap);
    void resizeEvent(QResizeEvent *event) override;

private:
    QPixmap scaledPixmap() const;

    QPixmap m_pixmap;
};

#endif // ASPECTRATIOPIXMAPLABEL_H
