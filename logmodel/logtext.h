#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// The one-byte texts of a log's dive-information lines (Location, Dive Site, Visibility,
// Partner, Dive Boat, Dive Number, the "Other" dive type, Notes). A log stores each character as
// one byte, which this program reads back as Latin-1 (ASCII and the letters and signs of Western
// European languages). A text typed in the program may hold other characters; none of them is
// ever stored as a byte that reads back as another character unannounced (the low byte of a code
// unit, which made an en dash a control character). Before a text is stored:
// - it is put in its composed form, so a letter typed with a combining accent is the one
//   Latin-1 letter it shows;
// - typographic punctuation becomes its plain form: the hyphens, dashes and the minus sign become
//   "-", curly and low single quotes and the prime "'", curly and low double quotes and the
//   double prime a double quote, the ellipsis "...", the typographic spaces a space (the figure
//   space and the narrow no-break space the no-break space Latin-1 holds);
// - any other character outside Latin-1, and any control character below the space but the tab
//   and the line ends (U+0009, U+000A, U+000D), is stored as "?": one "?" for what a reader sees
//   as one character (an emoji with its modifiers, a letter with an accent Latin-1 has no letter
//   for).
// The form tells the user about each such change before the log is saved (changes()).
namespace LogText {

// The bytes `text` is stored as, one a character.
QByteArray bytes(QStringView text);
// `text` as it reads back from a log.
QString stored(QStringView text);

// One character that is not stored as typed: what was typed (one character as a reader sees
// it, which may be several code points) and what is stored in its place.
struct Change
{
    QString typed;
    QString stored;
    // True when the character has no plain form and is stored as "?".
    bool unstorable() const { return stored == QLatin1String("?"); }
    bool operator==(const Change &other) const
    {
        return typed == other.typed && stored == other.stored;
    }
};
// The characters of `text` that are not stored as typed, each once, in the order they first
// appear; empty when the text reads back exactly as typed.
QList<Change> changes(QStringView text);

} // namespace LogText
