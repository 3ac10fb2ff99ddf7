#pragma once

class QString;

// Turns text that did not come from the user's own choice of path (a unit's serial number, a
// name typed on a unit, a theme's name) into one plain file name that stays inside the folder it
// is joined to:
// - letters and digits of any script, spaces and the punctuation "-_.,()+&'!#@$%=[]{}~^" are
//   kept; every other character (path separators, control characters, the characters Windows
//   refuses in names) becomes "_";
// - a leading "." becomes "_", so the name is never ".", ".." or hidden;
// - an empty result becomes "_", and a name Windows keeps for a device ("CON", "nul.txt",
//   "COM1") gets a "_" in front;
// - a name longer than MaxBytes bytes in UTF-8 is cut at a character boundary, so that a suffix
//   still fits in the file system's name limit.
// Ordinary names (digits, letters, spaces, dashes) come back unchanged.
namespace PlainFileName {

constexpr int MaxBytes = 200;

QString fromText(const QString &text);

// The same rule for a name made of a unit's text followed by a part that tells one file from
// another (a dive's date and time, "_DownloadHistory"): when the name is too long only the text
// is cut, so the distinguishing part always stays whole and two files never share a name because
// their texts were cut to the same bytes. A tail longer than MaxBytes on its own is cut with the
// text, as fromText cuts.
QString fromText(const QString &text, const QString &tail);

} // namespace PlainFileName
