/*
 * Measures contrast in the manner of the Web Content Accessibility Guidelines. The sRGB channels
 * are linearised, weighted into a relative luminance, and two luminances are compared as (lighter
 * + 0.05) / (darker + 0.05). currentEntryPixels opens a combo box's popup and grabs it as an
 * image. It takes the most common colour of the current entry's rectangle as the background. It
 * then counts the pixels of an inset text area that reach 4.5:1 against that background.
 */
#include "tests/support/guitest/legibility.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

double channel(int value)
{
    const double c = value / 255.0;
    // Linearises one sRGB channel: 0 gives 0, 255 gives 1, and values at or below 0.03928 (about
    // 10 of 255) are scaled linearly instead of raised to 2.4.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    // White gives 0.2126 + 0.7152 + 0.0722 = 1 and black gives 0, so ratios run from 1 to 21.
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green())
        + 0.0722 * channel(rgb.blue());
}

} // namespace

namespace Legibility {

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // White against black: (1 + 0.05) / (0 + 0.05) = 21. Equal colours give 1. The order of a and
    // b does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor dominantColour(const QImage &image, const QRect &area)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area.intersected(rgb.rect());
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    // An area outside the image counts nothing and yields black. Ties go to whichever colour the
    // hash visits first.
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return QColor::fromRgb(best);
}

int pixelsContrasting(const QImage &image, const QRect &area, const QColor &background,
                      double ratio)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area.intersected(rgb.rect());
    const double backgroundLuminance = luminance(background);
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double l = luminance(QColor::fromRgb(line[x]));
            const double r = (std::max(l, backgroundLuminance) + 0.05)
                / (std::min(l, backgroundLuminance) + 0.05);
            // Only pixels inside the image are counted.
            count += r >= ratio;
        }
    }
    return count;
}

int currentEntryPixels(QComboBox *combo, QString *seen)
{
    const int row = combo->currentIndex();
    const QString name = QStringLiteral("%1 \"%2\"").arg(combo->objectName(), combo->itemText(row));
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    QWidget *popup = list->window();
    if (!QTest::qWaitForWindowExposed(popup)) {
        combo->hidePopup();
        if (seen)
            *seen = name + QStringLiteral(": the list did not show");
        return -1;
    }
    // The picture is taken while the popup shows; the item's rectangle is in viewport coordinates,
    // so it is mapped into the popup's.
    const QImage picture = popup->grab().toImage();
    combo->hidePopup();
    const QRect item = list->visualRect(list->model()->index(row, combo->modelColumn()));
    const QRect area(list->viewport()->mapTo(popup, item.topLeft()), item.size());
    const QColor band = dominantColour(picture, area);
    // The text's strokes: a few pixels short of the outline, and clear of an icon at the left
    // (drawn within twice its width of the edge).
    QRect text = area.adjusted(3, 3, -3, -3);
    if (!combo->itemIcon(row).isNull())
        text.setLeft(area.left() + 2 * combo->iconSize().width());
    const int drawn = pixelsContrasting(picture, text, band, 4.5);
    if (seen)
        *seen = QStringLiteral("%1: %2 pixels reach 4.5:1 against %3")
                    .arg(name)
                    .arg(drawn)
                    .arg(band.name());
    return drawn;
}

} // namespace Legibility
