#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

// The settings writer's private folder beside the store, under one name for the writer's life:
// made when a copy of the store goes down, removed again at once. While it exists the writer holds
// a lock (flock) on it, which tells every clean-up (StaleTemporaries) that it is no leftover; a
// file system without such locks leaves it unheld, and the clean-ups then go by its age.
class PrivateFolder
{
    Q_DECLARE_TR_FUNCTIONS(PrivateFolder)

public:
    PrivateFolder(const QString &parent, const QString &name);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    QString filePath(const QString &name) const;
    bool isHeld() const;

    // Removes the file `name` from the folder.
    void drop(const QString &name);
    // Whether make() failed only because the name was in use, so another may do.
    static bool nameWasTaken(const QString &error);
    // Makes the folder (mode 0700) and holds it. False with the cause when it cannot be made, or
    // (EEXIST) when its name stays in use.
    bool make(QString *error);
    // Puts an empty file under the folder's name instead, held: the toolkit can then make nothing
    // there, whatever it tries.
    bool block(QString *error);
    // Writes a new file into the folder and gives it the time of change `seconds`.
    bool put(const QString &name, const QByteArray &bytes, qint64 seconds, QString *error);
    bool read(const QString &name, QByteArray *bytes, QString *error) const;
    // An identity of the file `name` in the folder that changes when the file is replaced (its
    // inode and time of change); empty when there is none.
    QByteArray stamp(const QString &name) const;
    // Removes what the writer has under the folder's name (the files in the folder and the
    // folder, or the blocking file) and lets go of it. What the toolkit may have made there
    // without the writer's hold goes too.
    void remove();

    // The names of what a writer keeps in its folder, exactly: its working copy, the copies it
    // checks (CheckPrefix, a number, CheckSuffix), and what the toolkit makes beside the working
    // copy while it writes it: its lock (".lock", and ".lock.rmlock" while it takes a stale one
    // over) and its save file's temporary (a dot and six letters). A folder holding anything else
    // is no writer's.
    static constexpr char CopyName[] = "store.conf";
    static constexpr char CheckPrefix[] = "check-";
    static constexpr char CheckSuffix[] = ".conf";
    static bool isWritersFileName(const char *name);

private:
#ifdef Q_OS_UNIX
    bool place(bool folder, QString *error);

    int m_fd = -1;
    bool m_isFolder = false;
#else
    bool m_folder = false;
    bool m_blocking = false;
#endif
    QString m_path;
    QByteArray m_encoded;
};
