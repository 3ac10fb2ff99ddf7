#ifndef PROGRAMLOOK_H
#define PROGRAMLOOK_H

#include <QString>

// Dresses a test application as the program dresses itself at start-up: resources registered,
// the embedded fonts loaded, the condensed family mapped onto Roboto Condensed Medium, "Open Sans
// Light" 10 as the application font, and the Fusion style. Pictures a test saves then look like the
// program. Returns an empty string, or what failed.
namespace ProgramLook {
QString apply();
}

#endif // PROGRAMLOOK_H
