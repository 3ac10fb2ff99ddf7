#include "resources/vyresources.h"

#include <QFont>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initialiseResourceData()
{
    Q_INIT_RESOURCE(vy_resources);
}

namespace VyResources {

namespace {

// The family names under which the handset-screen replica and the theme previews ask for the
// condensed display face.
constexpr const char *condensedFamilySpellings[] = {
    "Franklin Gothic Medium Cond",
    "franklin-gothic-medium",
};

// The font file carries the family name "Roboto Condensed Medium" next to its typographic family
// "Roboto Condensed"; the first holds only the medium face, so every weight a view asks for is
// drawn from that one face and the condensed text keeps one look at any weight.
constexpr const char *condensedFace = "Roboto Condensed Medium";

} // namespace

void initialise()
{
    // Registering the same data twice would list every file twice.
    static const bool registered = [] {
        initialiseResourceData();
        return true;
    }();
    Q_UNUSED(registered);
}

QString fontFolder()
{
    return QStringLiteral(":/QtShared/Fonts/");
}

QStringList fontFiles()
{
    return {
        QStringLiteral("OpenSans-Bold.ttf"),
        QStringLiteral("OpenSans-BoldItalic.ttf"),
        QStringLiteral("OpenSans-ExtraBold.ttf"),
        QStringLiteral("OpenSans-ExtraBoldItalic.ttf"),
        QStringLiteral("OpenSans-Italic.ttf"),
        QStringLiteral("OpenSans-Light.ttf"),
        QStringLiteral("OpenSans-LightItalic.ttf"),
        QStringLiteral("OpenSans-Regular.ttf"),
        QStringLiteral("OpenSans-Semibold.ttf"),
        QStringLiteral("OpenSans-SemiboldItalic.ttf"),
        QStringLiteral("franklin-gothic-medium-cond.ttf"),
    };
}

QString condensedFamily()
{
    return QString::fromLatin1(condensedFace);
}

void installFontSubstitutions()
{
    for (const char *family : condensedFamilySpellings)
        QFont::insertSubstitution(QString::fromLatin1(family), condensedFamily());
}

} // namespace VyResources
