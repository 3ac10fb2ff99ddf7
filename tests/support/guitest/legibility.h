#ifndef LEGIBILITY_H
#define LEGIBILITY_H

#include <QColor>
#include <QRect>

class QComboBox;
class QImage;
class QString;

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

// Opens the combo box's list as a user does, with its current entry marked, and counts the pixels
// of that entry's text whose contrast with the band behind the entry reaches 4.5:1; the outline a
// style draws round the entry and the entry's icon are left out. The list is closed again. -1 when
// the list did not show. `seen`, when given, says what was measured, for a failure message.
int currentEntryPixels(QComboBox *combo, QString *seen = nullptr);

} // namespace Legibility

#endif // LEGIBILITY_H
