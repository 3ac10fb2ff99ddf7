#ifndef VYRESOURCES_H
#define VYRESOURCES_H

#include <QStringList>

// The compiled-in resources: images under ":/Images/", the window icon ":/Vy-LV.ico" and the
// embedded fonts under ":/QtShared/Fonts/".
namespace VyResources {

// Registers the resource data with Qt. The data lives in a static library, so nothing would pull
// it into a program unless something refers to it; call this once before the first ":/" access.
void initialise();

// The folder of the embedded fonts, ":/QtShared/Fonts/".
QString fontFolder();

// The embedded font files, in the order the program loads them.
QStringList fontFiles();

// The family that draws the condensed display face: Roboto Condensed Medium, one face for every
// weight.
QString condensedFamily();

// Maps both spellings of the condensed display family that the program's views ask for onto
// condensedFamily(). Call after the embedded fonts are registered.
void installFontSubstitutions();

} // namespace VyResources

#endif // VYRESOURCES_H
