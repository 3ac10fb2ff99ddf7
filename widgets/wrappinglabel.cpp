/*
 * Measures and paints a label's text itself, with one QTextLayout per line of the text, wrapping
 * each at the width available. sizeHint takes the widest line capped by maximumTextWidth, adds
 * extra for frame and margins, and asks heightForWidth for the height, which lays every paragraph
 * out at that width. paintEvent lays them out again at the contents width and stacks them.
 */
#include "widgets/wrappinglabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A line of about seventy characters is what reads comfortably.
constexpr int ReadingMeasureCharacters = 70;
// Room a dialog keeps for its frame and margins beside the label when it is as wide as the
// screen.
constexpr int ScreenMargin = 80;
// A pixel either side, so that antialiased edges of the first and last glyph are not cut.
constexpr int InkMargin = 2;

// Only "\r\n" is folded to "\n"; an empty text still gives one empty paragraph, and so one line of
// height.
QStringList paragraphs(const QString &text)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return plain.split(QLatin1Char('\n'));
}

} // namespace

WrappingLabel::WrappingLabel(QWidget *parent) : QLabel(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal WrappingLabel::layOut(QTextLayout &layout, qreal width) const
{
    QTextOption option(Qt::Alignment(int(alignment() & Qt::AlignHorizontal_Mask)));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    const qreal lineSpacing = QFontMetricsF(font()).lineSpacing();
    qreal height = 0;
    layout.beginLayout();
    // Every line gets the full width and the next slot of line spacing: three lines at 16 px
    // spacing return 48.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += lineSpacing;
    }
    layout.endLayout();
    // An empty paragraph still takes its line.
    return std::max(height, lineSpacing);
}

int WrappingLabel::naturalTextWidth() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString &paragraph : paragraphs(text())) {
        // The ink may reach past the advance (an italic, a glyph's overhang).
        widest = std::max({widest, metrics.horizontalAdvance(paragraph),
                           metrics.boundingRect(paragraph).right()});
    }
    // Example: a widest paragraph of 301.4 px rounds up to 302 and returns 304.
    return int(std::ceil(widest)) + InkMargin;
}

int WrappingLabel::maximumTextWidth() const
{
    // Example: an average character of 7 px gives 490; on a screen 400 px wide that drops to 320.
    // The result is never below 1.
    int measure = QFontMetrics(font()).averageCharWidth() * ReadingMeasureCharacters;
    if (const QScreen *s = screen())
        measure = std::min(measure, s->availableGeometry().width() - ScreenMargin);
    return std::max(measure, 1);
}

QSize WrappingLabel::extra() const
{
    const QMargins m = contentsMargins();
    const int around = 2 * margin();
    return QSize(m.left() + m.right() + around, m.top() + m.bottom() + around);
}

int WrappingLabel::heightForWidth(int width) const
{
    const int textWidth = std::max(1, width - extra().width());
    qreal height = 0;
    for (const QString &paragraph : paragraphs(text())) {
        QTextLayout layout(paragraph);
        height += layOut(layout, textWidth);
    }
    return int(std::ceil(height)) + extra().height();
}

QSize WrappingLabel::sizeHint() const
{
    // Polishing first applies any style sheet font, so the measurements below use the font the
    // label is drawn in.
    ensurePolished();
    const int width = std::min(naturalTextWidth(), maximumTextWidth()) + extra().width();
    return QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const
{
    // Any smaller would cut text off.
    return sizeHint();
}

void WrappingLabel::paintEvent(QPaintEvent *event)
{
    // QFrame's paint draws only the frame and skips QLabel's own text drawing, so the text is not
    // drawn twice.
    QFrame::paintEvent(event);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // QTextLayout cannot be copied, so the vector holds the layouts by pointer.
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    std::vector<qreal> heights;
    qreal height = 0;
    for (const QString &paragraph : paragraphs(text())) {
        layouts.push_back(std::make_unique<QTextLayout>(paragraph));
        heights.push_back(layOut(*layouts.back(), area.width()));
        height += heights.back();
    }
    qreal top = area.top();
    // Text taller than the area is never pushed up: the clamp at 0 keeps its first line at the
    // top.
    if (alignment() & Qt::AlignVCenter)
        top += std::max(0.0, (area.height() - height) / 2);
    else if (alignment() & Qt::AlignBottom)
        top += std::max(0.0, area.height() - height);

    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    for (size_t i = 0; i < layouts.size(); ++i) {
        layouts[i]->draw(&painter, QPointF(area.left(), top));
        top += heights[i];
    }
}
