#ifndef LED_H
#define LED_H

#include <QColor>
#include <QWidget>

class QTimer;

// A round indicator lamp: lit, dark, or not valid (no colour), optionally flashing.
class LED : public QWidget
{
    Q_OBJECT

public:
    explicit LED(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    bool isValid() const { return m_valid; }
    bool state() const { return m_state; }
    bool isFlashing() const { return m_flashing; }
    int flashRate() const { return m_flashRate; }
    QColor onColour() const { return m_onColour; }
    QColor offColour() const { return m_offColour; }
    QColor invalidColour() const { return m_invalidColour; }
    // Whether the flash period is running (it runs only after a repaint that asked for it).
    bool isFlashTimerActive() const;

public slots:
    void setState(bool state);
    void setValid(bool valid);
    void toggleState();
    void setFlashing(bool flashing);
    void setFlashRate(int rate);
    void startFlashing();
    void stopFlashing();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter = 5;
    QColor m_onColour = QColor(QStringLiteral("red"));
    QColor m_offColour = QColor(QStringLiteral("black"));
    QColor m_invalidColour;
    Qt::Alignment m_alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    bool m_valid = false;
    bool m_state = false;
    int m_flashRate = 200;
    bool m_flashing = false;
    int m_pixelWidth;
    int m_pixelHeight;
    QTimer *m_flashTimer;
};

#endif // LED_H
