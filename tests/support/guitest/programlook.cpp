/*
 * Registers the program's resources and loads each listed font file into the application's font
 * database. It then installs the font substitutions and sets the application font and the Fusion
 * style. Returns the names of fonts that failed to open or load, separated by spaces.
 */
#include "tests/support/guitest/programlook.h"

#include "resources/vyresources.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStyleFactory>

namespace ProgramLook {

QString apply()
{
    VyResources::initialise();
    QString failures;
    for (const QString &name : VyResources::fontFiles()) {
        QFile file(VyResources::fontFolder() + name);
        if (!file.open(QIODevice::ReadOnly)
            || QFontDatabase::addApplicationFontFromData(file.readAll()) == -1)
            failures += name + QLatin1Char(' ');
    }
    VyResources::installFontSubstitutions();
    QFont font(QStringLiteral("Open Sans Light"), 10);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    QApplication::setFont(font);
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    return failures.trimmed();
}

} // namespace ProgramLook
