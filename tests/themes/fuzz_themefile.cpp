// Arbitrary bytes as a ".thm" file: the reader must neither crash nor read out of bounds, and a
// theme it reads must write back, when its name can be written, as a line that reads the same.

#include "tests/support/fuzzing/fuzzscratch.h"
#include "tests/support/fuzzing/fuzzseeds.h"
#include "themes/colourtheme.h"
#include "themes/themefile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

// What a colour writes as: unset colours as black.
QColor written(const QColor &colour)
{
    return colour.isValid() ? colour : QColor(0, 0, 0);
}

// Every built-in theme as a file line, and a line with a name in another script, unset colours
// and a line feed in the middle of the file.
QList<FuzzSeeds::Seed> seeds()
{
    QList<FuzzSeeds::Seed> out;
    for (int i = 0; i < BuiltInThemes::Count; ++i)
        out.append({QStringLiteral("builtin%1").arg(i),
                    ThemeFile::line(BuiltInThemes::name(i), BuiltInThemes::colours(i))});
    ThemeColours some = BuiltInThemes::colours(0);
    some[3] = QColor();
    some[20] = QColor(1, 2, 3);
    out.append({QStringLiteral("mixed"),
                ThemeFile::line(QString::fromUtf8("Nacht \xe6\xb7\xb1\xe6\xb5\xb7"), some)
                    + "\r\n#second line\n"});
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = FuzzScratch::folder();
    static const QString path = QDir(folder).filePath(QStringLiteral("fuzz.thm"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const std::optional<ThemeFile::Content> parsed = ThemeFile::parseLine(QString::fromUtf8(bytes));

    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(file.write(bytes) == bytes.size());
    file.close();
    const std::optional<ThemeFile::Content> read = ThemeFile::read(path);

    for (const std::optional<ThemeFile::Content> &content : {parsed, read}) {
        if (!content)
            continue;
        require(!content->name.contains(QLatin1Char(',')));
        require(!content->name.contains(QLatin1Char('\n')));
        for (const QColor &colour : content->colours)
            require(!colour.isValid() || colour.alpha() == 255);
        // The path made from any name stays in the folder.
        require(QFileInfo(ThemeFile::pathForName(folder, content->name)).absolutePath()
                == QFileInfo(folder).absoluteFilePath());
        if (!ThemeFile::nameProblem(content->name).isEmpty())
            continue;
        const QByteArray line = ThemeFile::line(content->name, content->colours);
        const std::optional<ThemeFile::Content> again
            = ThemeFile::parseLine(QString::fromUtf8(line));
        require(again && again->name == content->name);
        for (int region = 0; region < RegionCount; ++region)
            require(again->colours[region] == written(content->colours[region]));
    }
    return 0;
}
