#pragma once

#include <QString>

#include <memory>

class QByteArray;
class QIODevice;

// Writes one file whole or not at all, and only where a regular file (or nothing) stands:
// - the bytes go to a temporary file that the writer creates itself in the target's folder,
//   exclusively and without following a link, under a name only it makes
//   (StaleTemporaries::newTemporaryName); the temporary is flushed to the disk, given the old
//   file's permissions and renamed over the target's name only when every byte was written; any
//   failure leaves the old file as it was;
// - a link (even one that points nowhere), a folder or a device under the target's name is
//   refused before anything is written; a link that appears under the name later is never
//   followed either: the final rename replaces the link itself, never what it points to, so no
//   file outside the folder is ever written;
// - Unbuffered mode (the default) makes a short write show in write()'s result; Buffered mode
//   serves stream writers (QTextStream, QXmlStreamWriter) over device(), and commit() then flushes
//   and checks before it renames, because the final flush's error is otherwise lost;
// - text mode, set before open(), writes line ends as the platform writes them in text files
//   (CR LF on Windows), for the formats that have always been written so.
class SafeFileWriter
{
public:
    enum class Mode { Unbuffered, Buffered };
    enum class TargetKind { Missing, RegularFile, NotRegular };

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
    // Flushes, checks and renames over the target. False after any failure on the way.
    bool commit();
    // Drops what was written; the target stays as it was.
    void cancel();

    bool targetRefused() const { return m_refused; }
    // Why the last step failed: the refusal text, or the file system's error.
    QString errorString() const;

    // What stands under a path, without following a link.
    static TargetKind targetKind(const QString &path);
    // True when nothing or a regular file stands under the path.
    static bool isReplaceable(const QString &path);
    // A regular file (not a link) with no other name on the disk: a hard link's other name may
    // lie outside the folder it was found in.
    static bool isSingleLinkRegularFile(const QString &path);
    // The message for a target that is refused.
    static QString refusedText(const QString &path);
    // One call for writers that hold all their bytes: open, write, commit.
    static bool writeFile(const QString &path, const QByteArray &bytes,
                          QString *errorString = nullptr);

private:
    bool failWith(const QString &error);
    void dropTemporary();

    QString m_path;
    Mode m_mode;
    bool m_textMode = false;
    std::unique_ptr<QIODevice> m_file;
    // Where the platform allows: the target's folder, held open, and the temporary's name in it.
    int m_folder = -1;
    QByteArray m_temporaryName;
    QByteArray m_targetName;
    bool m_refused = false;
    bool m_failed = false;
    QString m_error;
};
