#pragma once

#include "themes/colourtheme.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// ".thm" theme files: one UTF-8 line "Vy,<name>" followed by the red, green and blue of the 21
// regions, comma-separated, with no line end. Reading is tolerant: only the first line counts,
// fields after the 65th are ignored, a field that is no number reads as 0 and a component
// outside 0 to 255 makes the colour unset (it writes back as 0,0,0).
namespace ThemeFile {

constexpr int FieldCount = 2 + 3 * RegionCount;
// A first line longer than this is no theme (a written line is some 270 bytes plus the name).
constexpr qint64 MaxLineBytes = 64 * 1024;
extern const QString Suffix; // ".thm"

struct Content
{
    QString name;
    ThemeColours colours;
};

// The fields of a first line (line end included or not); nothing when it has too few fields.
std::optional<Content> parseLine(QStringView line);
// The first line of a file; nothing when the file cannot be read or holds no theme.
std::optional<Content> read(const QString &path);

// The line of a theme as written, without a line end.
QByteArray line(const QString &name, const ThemeColours &colours);

// Why a name cannot be written so that it reads back the same (empty when it can): names with
// a comma or a control character are refused, and so is the empty name.
QString nameProblem(const QString &name);

struct WriteResult
{
    bool ok = false;
    QString error; // for the user when not ok
};
// Writes the theme's file whole or not at all (SafeFileWriter): a failed write leaves the old file
// as it was, and a link or special file under the path is refused, not written through.
WriteResult write(const QString &path, const QString &name, const ThemeColours &colours);

// The path of a theme name's file in a folder: the name made a plain file name
// (PlainFileName::fromText), so a name read from a file never picks another folder.
QString pathForName(const QString &folder, const QString &name);
// Where the designer saves a theme in place and reads it back: the path of its name, except
// that a file theme whose file bears the name that earlier versions gave it (they kept the
// characters the plain rule now replaces, ":" or "*" say) keeps that file.
QString pathForTheme(const QString &folder, const ColourTheme &theme);

// The themes of a folder's "*.thm" files (letter case ignored), sorted by file name with letter
// case ignored; files that hold no theme are left out, a missing folder holds none. Each is a
// file theme named by its first line, not by its file name, with `valid` false.
std::vector<ColourTheme> scanFolder(const QString &folder);

} // namespace ThemeFile
