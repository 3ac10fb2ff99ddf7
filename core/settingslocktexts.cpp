// The texts that tell why the settings store's lock was not had, and what the user can do.

#include "core/lockfacts.h"
#include "core/settingslock.h"
#include "core/settingslock_p.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

// Why the lock was not had, and what the user can do.
QString SettingsLock::refusalText(const Judgement &judged, int waitMs) const
{
    const QString file = QDir::toNativeSeparators(m_path);
    switch (judged.verdict) {
    case Verdict::Kept:
        return tr("The settings cannot be saved: their lock %1 was left by a program that has "
                  "ended, and this account may not remove it (it belongs to the account %2). "
                  "Remove that file (for example: sudo rm \"%1\").")
            .arg(file, judged.owner);
    case Verdict::NotALock:
        return notALockText(judged);
    case Verdict::Unreadable:
        return tr("The settings cannot be saved: their lock %1 belongs to the account %2, and "
                  "this account may not open it, so whether it is in use cannot be told. When no "
                  "copy of the program runs as %2, remove that file (for example: %3).")
            .arg(file, judged.owner, removeCommand(judged, false));
    case Verdict::Held:
    case Verdict::Gone:
        break;
    }
    if (judged.unjudged) {
        return tr("The settings cannot be saved yet: their lock %1 was made by %2, and this file "
                  "system keeps no file locks, so whether it is still in use cannot be told here "
                  "before it is %3 seconds old. When the program no longer runs there, remove "
                  "that file (for example: %4).")
            .arg(file, judged.maker)
            .arg(StaleMs / 1000)
            .arg(removeCommand(judged, false));
    }
    return inUseText(judged, waitMs);
}

QString SettingsLock::inUseText(const Judgement &judged, int waitMs) const
{
    const int seconds = (waitMs + 999) / 1000;
    if (seconds <= 0)
        return tr("The settings store is in use by %1.").arg(judged.holder);
    if (seconds == 1)
        return tr("The settings store is in use by %1, which did not let go of it within a "
                  "second.")
            .arg(judged.holder);
    return tr("The settings store is in use by %1, which did not let go of it within %2 seconds.")
        .arg(judged.holder)
        .arg(seconds);
}

QString SettingsLock::notALockText(const Judgement &judged) const
{
    const QString file = QDir::toNativeSeparators(m_path);
    QString text = tr("The settings cannot be saved: their lock %1 cannot be made, as in its "
                      "place there is %2.")
                       .arg(file, judged.thing);
    if (judged.needsOthersRights && !judged.owner.isEmpty())
        text += QLatin1Char(' ') + tr("It belongs to the account %1.").arg(judged.owner);
    const QString command = removeCommand(judged, judged.isFolder);
    text += QLatin1Char(' ');
    if (judged.isFolder)
        text += tr("Remove that folder, with whatever it holds (for example: %1).").arg(command);
    else if (judged.isLink)
        text += tr("Remove the link (for example: %1); what it leads to stays.").arg(command);
    else
        text += tr("Remove it (for example: %1).").arg(command);
    return text;
}

// How the user removes what stands under the lock's name.
QString SettingsLock::removeCommand(const Judgement &judged, bool folder) const
{
    const QString file = QDir::toNativeSeparators(m_path);
    const QString command
        = folder ? QStringLiteral("rm -r \"%1\"").arg(file) : QStringLiteral("rm \"%1\"").arg(file);
    return judged.needsOthersRights ? QStringLiteral("sudo ") + command : command;
}

#ifdef Q_OS_UNIX

// Something no program makes as a lock: what it is, whose, and whether this account may remove it.
SettingsLock::Judgement SettingsLock::notALock(const struct stat &status) const
{
    const QByteArray path = QFile::encodeName(m_path);
    Judgement judged;
    judged.verdict = Verdict::NotALock;
    uid_t blocker = status.st_uid;
    judged.needsOthersRights
        = !LockFacts::removableByThisAccount(status, path, QFile::encodeName(m_folder), &blocker);
    // A folder this account could remove but for what it holds: the one to ask is the owner of
    // that.
    judged.owner = LockFacts::accountName(judged.needsOthersRights ? blocker : status.st_uid);
    judged.isFolder = S_ISDIR(status.st_mode);
    judged.isLink = S_ISLNK(status.st_mode);
    if (judged.isFolder) {
        judged.thing = tr("a folder");
    } else if (S_ISFIFO(status.st_mode)) {
        judged.thing = tr("a named pipe (FIFO)");
    } else if (S_ISSOCK(status.st_mode)) {
        judged.thing = tr("a socket");
    } else if (S_ISCHR(status.st_mode)) {
        judged.thing = tr("a character device");
    } else if (S_ISBLK(status.st_mode)) {
        judged.thing = tr("a block device");
    } else if (judged.isLink) {
        char target[4096];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        const QString to = length > 0 && length < qint64(sizeof target)
            ? QFile::decodeName(QByteArray(target, length))
            : QStringLiteral("?");
        struct stat led;
        judged.thing = ::stat(path.constData(), &led) != 0 && (errno == ENOENT || errno == ENOTDIR)
            ? tr("a symbolic link to %1, which does not exist").arg(to)
            : tr("a symbolic link to %1").arg(to);
    } else {
        judged.thing = tr("a file of an unknown kind");
    }
    return judged;
}

// The program that made a lock, with its process number when `withProcess`, and the machine it
// runs on when that is not this one: "VyLumiVane (process 4711)", "VyLumiVane on the machine
// diveshop". Without the number, no process of another machine is told as if it ran here.
QString SettingsLock::makerText(const LockFacts::Maker &maker, bool withProcess)
{
    const QString program
        = maker.program.isEmpty() ? tr("another program") : QString::fromUtf8(maker.program);
    QString machine;
    if (maker.otherMachine) {
        machine = maker.host.isEmpty() ? tr("another machine")
            : maker.host == QSysInfo::machineHostName()
            ? tr("another machine named %1").arg(maker.host)
            : tr("the machine %1").arg(maker.host);
    }
    if (!withProcess)
        return machine.isEmpty() ? program : tr("%1 on %2").arg(program, machine);
    return machine.isEmpty() ? tr("%1 (process %2)").arg(program).arg(maker.pid)
                             : tr("%1 (process %2 on %3)").arg(program).arg(maker.pid).arg(machine);
}

#endif
