#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A copy of the colour display's EEPROM log-book area, taken before an upload that reverts the
// display to older code writes the old log book there. Newer code keeps its log-book entry of an
// unfinished dive and its extended system variables in that area, so a reversion that stops
// part-way must put the area back. The copy lives in the worker and in a file beside the
// download history (named after the display's serial number), so that it survives a line cut:
// the file holds the area as it was, what the reversion writes there, and whether the area was
// already put back and read back during the upload. A later connection that finds the area
// confirmed removes it.
//
// File layout (multi-byte numbers big-endian): the eight bytes "VYLBBACK", version 1, flags
// (bit 0: put back), the serial number's length and its UTF-8 bytes (at most MaxSerialBytes, cut
// at a character), the area's EEPROM address and length, the bytes as they were, the bytes the
// reversion writes, and the CRC-32 of everything before it. The file lies in the user's folder
// and is read as untrusted: anything else is no backup.
class LogBookBackup
{
public:
    static constexpr quint32 Address = 0x100;
    static constexpr int Length = 0x300;
    static constexpr int MaxSerialBytes = 64;

    QString serialNumber;
    QByteArray original; // the area before the first write
    QByteArray written; // what the reversion writes there
    bool restored = false; // the original was written back and read back

    // <folder>/<serial number as a plain file name>_LogBookBackup.dat
    static QString fileName(const QString &folder, const QString &serialNumber);

    bool isComplete() const { return original.size() == Length && written.size() == Length; }
    QByteArray toBytes() const;
    static bool fromBytes(const QByteArray &bytes, LogBookBackup *backup);

    // Writes the file whole or not at all (making its folder when missing); false with the
    // reason in *error.
    bool save(const QString &path, QString *error = nullptr) const;
    // False when there is no file or it is not a backup.
    static bool load(const QString &path, LogBookBackup *backup);

    // Whether every byte of `area` is either the original's or the written one's: what a
    // reversion that stopped part-way leaves, and nothing that the unit wrote since.
    bool isOriginalOrWritten(const QByteArray &area) const;
};
