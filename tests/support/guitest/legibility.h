#ifndef LEGIBILITY_H
#define LEGIBILITY_H

#include <QColor>
#include <QRect>

class QImage;

// Measures of how well something drawn reads against what it is drawn on, as a person looking
// at a picture of the program would judge it.
namespace Legibility {

// The contrast ratio of two colours as the Web Content Accessibility Guidelines define it, from
// 1 (the same luminance) to 21 (black on white). 4.5 is their minimum for body text, 3 for large
// text and for the parts of a picture one must make out.
double contrastRatio(const QColor &a, const QColor &b);

// The colour most pixels of `area` have: the background of a label or a button.
QColor dominantColour(const QImage &image, const QRect &area);

// Pixels of `area` whose contrast with `background` reaches `ratio`.
int pixelsContrasting(const QImage &image, const QRect &area, const QColor &background,
                      double ratio);

} // namespace Legibility

#endif // LEGIBILITY_H
