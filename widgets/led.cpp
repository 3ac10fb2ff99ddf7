/*
 * Draws a round lamp whose gradient runs from a white highlight to the on, off or invalid colour,
 * and flashes it by toggling its state on a timer. Each setter stores its value and asks for a
 * repaint. paintEvent reads all of that state and also starts or stops the flash timer, so a
 * change of flashing or rate takes effect only once the widget has been painted.
 */
#include "widgets/led.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

namespace {
// Where the highlight of the lamp's gradient sits and how far it spreads, as parts of its size.
constexpr double gradientFraction = 0.2;
} // namespace

// m_diameter is declared before the pixel sizes in the header, so its default of 5 is already set
// here; moving it below them would leave the sizes unset.
LED::LED(QWidget *parent)
    : QWidget(parent),
      m_pixelWidth(m_diameter),
      m_pixelHeight(m_diameter),
      m_flashTimer(new QTimer(this))
{
    connect(m_flashTimer, &QTimer::timeout, this, &LED::toggleState);
    update();
}

QSize LED::sizeHint() const
{
    return QSize(m_pixelWidth, m_pixelHeight);
}

QSize LED::minimumSizeHint() const
{
    return QSize(m_pixelWidth, m_pixelHeight);
}

int LED::heightForWidth(int width) const
{
    return width;
}

bool LED::isFlashTimerActive() const
{
    return m_flashTimer->isActive();
}

// Setting a state also marks the lamp valid, so it shows the on or off colour again.
void LED::setState(bool state)
{
    m_valid = true;
    m_state = state;
    update();
}

void LED::setValid(bool valid)
{
    m_valid = valid;
    update();
}

// Leaves m_valid alone: an invalid lamp that flashes keeps its invalid colour while its state
// still alternates.
void LED::toggleState()
{
    m_state = !m_state;
    update();
}

void LED::setFlashing(bool flashing)
{
    m_flashing = flashing;
    update();
}

void LED::setFlashRate(int rate)
{
    m_flashRate = rate;
    update();
}

void LED::startFlashing()
{
    setFlashing(true);
}

void LED::stopFlashing()
{
    setFlashing(false);
}

void LED::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    const int w = width();
    const int h = height();

    // Example: a 20 px wide widget with the default 5 px lamp and centred alignment gives x = (20
    // - 5) / 2 = 7.
    int x = 0;
    if (m_alignment & Qt::AlignLeft)
        x = 0;
    else if (m_alignment & Qt::AlignRight)
        x = w - m_pixelWidth;
    else if (m_alignment & Qt::AlignHCenter)
        x = (w - m_pixelWidth) / 2;

    int y = 0;
    if (m_alignment & Qt::AlignTop)
        y = 0;
    else if (m_alignment & Qt::AlignBottom)
        y = h - m_pixelHeight;
    else if (m_alignment & Qt::AlignVCenter)
        y = (h - m_pixelHeight) / 2;

    // The centre sits on whole pixels: the halves are integer halves.
    const int centreX = x + m_pixelWidth / 2;
    const int centreY = y + m_pixelHeight / 2;
    QRadialGradient gradient(centreX, centreY, m_pixelWidth * gradientFraction,
                             m_pixelWidth * gradientFraction, m_pixelHeight * gradientFraction);
    gradient.setColorAt(0, Qt::white);
    if (m_valid)
        gradient.setColorAt(1, m_state ? m_onColour : m_offColour);
    else
        gradient.setColorAt(1, m_invalidColour);

    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(gradient);
    painter.drawEllipse(x, y, m_pixelWidth - 1, m_pixelHeight - 1);

    // Each repaint restarts the flash period; each tick toggles the lamp and repaints.
    if (m_flashRate > 0 && m_flashing)
        m_flashTimer->start(m_flashRate);
    else
        m_flashTimer->stop();
}
