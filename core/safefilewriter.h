#pragma once

#include <QString>

#include <memory>

class QByteArray;
class QIODevice;

// Writes one file whole or not at all, and only where a regular file the user lets be written (or
// nothing) stands:
// - the bytes go to a temporary file that the writer creates itself in the target's folder,
//   exclusively and without following a link, under a name only it makes
//   (StaleTemporaries::newTemporaryName); the temporary is flushed to the disk, given the old
//   file's permissions and renamed over the target's name only when every byte was written, and
//   the folder is synced after the rename, so a file reported written stays written through a
//   power loss; any failure before the rename leaves the old file as it was;
// - a link (even one that points nowhere), a folder or a device under the target's name is
//   refused before anything is written; a link that appears under the name later is never
//   followed either: the final rename replaces the link itself, never what it points to, so no
//   file outside the folder is ever written;
// - a file the user marked read-only is refused too, before anything is written and again just
//   before the rename: one with no write permission for anybody, or one this process may not
//   write (the system's own check, which lets the administrator write anything, is not enough);
// - while it writes, the writer holds its temporary as a running save's (StaleTemporaries), and
//   before it makes one it removes what killed writers left in the folder (see StaleTemporaries
//   for when a folder is swept);
// - Unbuffered mode (the default) makes a short write show in write()'s result; Buffered mode
//   serves stream writers (QTextStream, QXmlStreamWriter) over device(), and commit() then flushes
//   and checks before it renames, because the final flush's error is otherwise lost;
// - text mode, set before open(), opens the file as a text device; on Linux a line end is written
//   as the single LF it is, as in binary mode.
class SafeFileWriter
{
public:
    enum class Mode { Unbuffered, Buffered };
    enum class TargetKind { Missing, RegularFile, NotRegular };
    // Why a target is refused.
    enum class Refusal { None, NotRegular, WriteProtected };

    explicit SafeFileWriter(const QString &path, Mode mode = Mode::Unbuffered);
    ~SafeFileWriter(); // an open, uncommitted write is cancelled: the target is untouched
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // Line ends in the platform's text form; takes effect at open().
    void setTextMode(bool textMode) { m_textMode = textMode; }

    // False when the target is refused (targetRefused()) or the temporary file cannot be made.
    bool open();
    // False unless every byte was taken; a failed write makes commit() fail too.
    bool write(const QByteArray &bytes);
    // The open file, for stream writers; their failures are caught by commit().
    QIODevice *device() const;
    // A name under which the open temporary opens again, for a writer that opens its file by name
    // (Qt's PDF engine): where the system has one, a name of the open file itself, which no
    // change in the folder can point elsewhere; else the temporary's path. What is written
    // through it counts as written; commit() syncs and renames as for write(). Empty when nothing
    // is open.
    QString temporaryPath() const;
    // Flushes, checks and renames over the target. False after any failure on the way (the old
    // file is then kept), and when the folder could not be synced after the rename (the new file
    // is then in place, but may not survive a power loss).
    bool commit();
    // Drops what was written; the target stays as it was.
    void cancel();

    // The target was refused (refusal() says why); nothing was written.
    bool targetRefused() const { return m_refusal != Refusal::None; }
    Refusal refusal() const { return m_refusal; }
    // Why the last step failed: the refusal text, or the file system's error.
    QString errorString() const;

    // What stands under a path, without following a link.
    static TargetKind targetKind(const QString &path);
    // Whether what stands under a path would be refused, and why.
    static Refusal refusalOf(const QString &path);
    // True when nothing, or a regular file the writer may replace, stands under the path.
    static bool isReplaceable(const QString &path);
    // The message for a target that is refused, worded by what stands under the path now.
    static QString refusedText(const QString &path);
    // The message for a refusal, with the path (or name) as given.
    static QString refusedText(const QString &path, Refusal refusal);
    // Whether the file system holding `path` has no room left: a write that failed there is told
    // as a full disk.
    static bool diskIsFull(const QString &path);
    // One call for writers that hold all their bytes: open, write, commit.
    static bool writeFile(const QString &path, const QByteArray &bytes,
                          QString *errorString = nullptr);

private:
    bool failWith(const QString &error);
    bool refuse(Refusal refusal);
    void dropTemporary();

    QString m_path;
    Mode m_mode;
    bool m_textMode = false;
    std::unique_ptr<QIODevice> m_file;
    // Where the platform allows: the target's folder, held open, the temporary's name in it, and
    // a second descriptor of the temporary that keeps it held as a running save's until the end
    // (the first is closed before the rename, to see errors that only the close reports).
    int m_folder = -1;
    int m_hold = -1;
    QByteArray m_temporaryName;
    QByteArray m_targetName;
    // A temporary was made in the folder since it was opened.
    bool m_changedFolder = false;
    // The permissions of the file that stood under the name at open(), when one did.
    int m_keptMode = -1;
    Refusal m_refusal = Refusal::None;
    bool m_failed = false;
    QString m_error;
};
