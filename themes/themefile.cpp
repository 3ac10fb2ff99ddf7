/*
 * Reads, writes and names one-line theme files. read opens only a regular file and takes at most
 * MaxLineBytes of its first line. It hands that line to parseLine, which splits it at commas into
 * a name and colours. write checks the name with nameProblem, builds the text with line and
 * commits it through SafeFileWriter. pathForName and pathForTheme choose the path a theme is saved
 * under, and scanFolder turns each readable file of a folder into a file theme.
 */
#include "themes/themefile.h"

#include "core/plainfilename.h"
#include "core/regularfile.h"
#include "core/safefilewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ThemeFile", text);
}

// The colour of one region from its three fields; unset when a component is out of range.
QColor colourFromFields(int red, int green, int blue)
{
    const auto inRange = [](int value) { return value >= 0 && value <= 255; };
    // One component outside 0 to 255 unsets the whole colour: 10,20,300 gives an invalid QColor,
    // not a clamped one.
    if (!inRange(red) || !inRange(green) || !inRange(blue))
        return QColor();
    return QColor(red, green, blue);
}

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

// The file name that earlier versions made of a theme name: every character kept but separators
// and control characters, which became "_".
QString earlierFileName(const QString &name)
{
    QString fileName = name;
    for (QChar &c : fileName) {
        // Each separator or control character becomes one "_": "a/b" gives "a_b.thm", while
        // characters such as ":" stay.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || isControl(c))
            c = QLatin1Char('_');
    }
    if (fileName.isEmpty())
        fileName = QStringLiteral("_");
    return fileName + ThemeFile::Suffix;
}

} // namespace

const QString ThemeFile::Suffix = QStringLiteral(".thm");

std::optional<ThemeFile::Content> ThemeFile::parseLine(QStringView line)
{
    // The text is cut at the first line feed and then loses one trailing carriage return, so a
    // line ending in "\r\n" and one ending in "\n" parse alike.
    const qsizetype lineEnd = line.indexOf(u'\n');
    if (lineEnd >= 0)
        line = line.left(lineEnd);
    if (line.endsWith(u'\r'))
        line.chop(1);

    // The first field is never checked. With 21 regions FieldCount is 65, so a line of 64 fields
    // is no theme, while fields beyond 65 are ignored.
    const QList<QStringView> fields = line.split(u',');
    if (fields.size() < FieldCount)
        return std::nullopt;
    // A field that is not a base-10 integer, an empty one included, reads as 0, so it gives a
    // component of 0 rather than failing the line.
    const auto number = [&fields](int index) {
        bool ok = false;
        const int value = fields.at(index).toInt(&ok, 10);
        return ok ? value : 0;
    };
    Content content;
    content.name = fields.at(1).toString();
    for (int region = 0; region < RegionCount; ++region) {
        // Region k takes fields 2+3k to 4+3k: region 0 reads fields 2, 3 and 4, and region 1 reads
        // 5, 6 and 7.
        const int first = 2 + 3 * region;
        content.colours[region]
            = colourFromFields(number(first), number(first + 1), number(first + 2));
    }
    return content;
}

std::optional<ThemeFile::Content> ThemeFile::read(const QString &path)
{
    // Only a regular file is opened: a pipe under the name would hold the open for ever.
    QFile file;
    if (RegularFile::open(path, std::numeric_limits<qint64>::max(), &file,
                          QIODevice::ReadOnly | QIODevice::Text)
        != RegularFile::Outcome::Read) {
        return std::nullopt;
    }
    // Reading one byte past the limit tells a line of exactly MaxLineBytes from a longer one, and
    // the longer line is refused whole rather than parsed cut short.
    const QByteArray first = file.readLine(MaxLineBytes + 1);
    if (first.size() > MaxLineBytes)
        return std::nullopt;
    return parseLine(QString::fromUtf8(first));
}

QByteArray ThemeFile::line(const QString &name, const ThemeColours &colours)
{
    QByteArray text = "Vy," + name.toUtf8();
    for (const QColor &colour : colours) {
        const Rgb c = rgbOf(colour);
        text += ',' + QByteArray::number(c.red) + ',' + QByteArray::number(c.green) + ','
            + QByteArray::number(c.blue);
    }
    return text;
}

QString ThemeFile::nameProblem(const QString &name)
{
    if (name.isEmpty())
        return tr("A theme needs a name.");
    if (name.contains(QLatin1Char(',')))
        return tr("A theme name cannot contain a comma.");
    if (std::any_of(name.cbegin(), name.cend(), isControl))
        return tr("A theme name cannot contain line breaks or other control characters.");
    return QString();
}

ThemeFile::WriteResult ThemeFile::write(const QString &path, const QString &name,
                                        const ThemeColours &colours)
{
    // The name is checked before anything is opened, so a refused name leaves any existing file
    // untouched.
    const QString problem = nameProblem(name);
    if (!problem.isEmpty())
        return {false, problem};

    SafeFileWriter file(path);
    const QByteArray text = line(name, colours);
    // A failure in open, write or commit ends here. When the writer refused the target itself, its
    // own message is passed on unchanged; otherwise the message also names the path.
    if (!file.open() || !file.write(text) || !file.commit()) {
        if (file.targetRefused())
            return {false, file.errorString()};
        return {false,
                tr("Unable to write the theme file %1: %2")
                    .arg(QDir::toNativeSeparators(path), file.errorString())};
    }
    return {true, QString()};
}

QString ThemeFile::pathForName(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + PlainFileName::fromText(name) + Suffix;
}

QString ThemeFile::pathForTheme(const QString &folder, const ColourTheme &theme)
{
    // A theme read from the file that its name gave under the earlier rule keeps that file, so
    // that saving it replaces it rather than writing a second theme of that name beside it.
    if (theme.kind == ThemeKind::File && !theme.filePath.isEmpty()) {
        const QFileInfo file(theme.filePath);
        if (file.fileName() == earlierFileName(theme.name)
            && QDir(file.absolutePath()) == QDir(folder)) {
            return theme.filePath;
        }
    }
    return pathForName(folder, theme.name);
}

std::vector<ColourTheme> ThemeFile::scanFolder(const QString &folder)
{
    std::vector<ColourTheme> themes;
    // An empty path would name the working folder.
    if (folder.isEmpty())
        return themes;
    // Hidden files are included, and the case-ignoring name order becomes the order of the file
    // themes in the list.
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QLatin1Char('*') + Suffix}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : files) {
        std::optional<Content> content = read(info.filePath());
        if (!content)
            continue;
        ColourTheme theme;
        theme.kind = ThemeKind::File;
        theme.name = std::move(content->name);
        theme.filePath = info.filePath();
        // Left invalid here; ThemeList::loadThemeDirectory checks the colours of each theme after
        // the scan.
        theme.valid = false;
        theme.defined = true;
        theme.colours = content->colours;
        themes.push_back(std::move(theme));
    }
    return themes;
}
