#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QSettings;

// The record codes a record view lists when its filter is on, and their stored form: the byte
// image of a data stream holding the list (a 32-bit big-endian count, then each code as a 32-bit
// big-endian integer). The code 999 stands for every record kind the view does not name.
namespace FilterItems {

constexpr int Undefined = 999;

QByteArray encode(const QList<int> &codes);
// The list held by `bytes`; an empty list when the bytes do not hold a whole list (too short for
// the count, or fewer codes than it announces), without allocating for an announced count.
QList<int> decode(const QByteArray &bytes);

QList<int> read(const QSettings &settings, const QString &key);
void write(QSettings &settings, const QString &key, const QList<int> &codes);

// "Undefined" for 999, else "0x" and the code as two upper-case hex digits.
QString codeText(int code);

} // namespace FilterItems
