// The texts that tell why the settings store's lock was not had, and what the user can do.

#include "core/lockfacts.h"
#include "core/settingslock.h"
#include "core/settingslock_p.h"

#include <QDir>
#include <QSysInfo>

namespace {

// Text read from a file (a lock's lines, where a link leads), with its control characters spelled
// out (\x1b): none of them reaches a terminal or the message window as a control.
QString shown(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            out += c.unicode() <= 0xff ? QString::asprintf("\\x%02x", unsigned(c.unicode()))
                                       : QString::asprintf("\\u%04x", unsigned(c.unicode()));
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

// Why the lock was not had, and what the user can do.
QString SettingsLock::refusalText(const Judgement &judged, int waitMs) const
{
    const QString file = QDir::toNativeSeparators(judged.path);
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
    case Verdict::Failed:
        return failedText();
    case Verdict::Held:
    case Verdict::Gone:
        break;
    }
    if (judged.takingOver)
        return takeoverText(judged);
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

// Another process is taking over a lock left over: it holds the takeover file.
QString SettingsLock::takeoverText(const Judgement &judged) const
{
    return tr("The settings cannot be saved yet: %1 is taking over their lock, which was left "
              "over, and has not finished. If that program has ended, the file it left, %2, "
              "goes once it is %3 seconds old at the latest.")
        .arg(judged.holder, QDir::toNativeSeparators(judged.path))
        .arg(StaleMs / 1000);
}

QString SettingsLock::notALockText(const Judgement &judged) const
{
    const QString file = QDir::toNativeSeparators(judged.path);
    const bool isFolder = judged.thing == SettingsLockThing::Folder;
    QString text = tr("The settings cannot be saved: their lock %1 cannot be made, as in its "
                      "place there is %2.")
                       .arg(file, thingText(judged));
    if (judged.needsOthersRights && !judged.owner.isEmpty()) {
        text += QLatin1Char(' ')
            + (judged.ownerInside ? tr("Something in it belongs to the account %1.")
                                  : tr("It belongs to the account %1."))
                  .arg(judged.owner);
    }
    if (judged.tooLarge) {
        text += QLatin1Char(' ')
            + tr("It holds too much to judge here whether this account may remove all of it.");
    }
    const QString command = removeCommand(judged, isFolder);
    text += QLatin1Char(' ');
    if (isFolder && !judged.needsOthersRights && judged.needsOwnRights)
        text += tr("This account may not open or change all of that folder as it is: give it the "
                   "rights, then remove the folder with whatever it holds (for example: %1).")
                    .arg(command);
    else if (isFolder)
        text += tr("Remove that folder, with whatever it holds (for example: %1).").arg(command);
    else if (judged.thing == SettingsLockThing::Link)
        text += tr("Remove the link (for example: %1); what it leads to stays.").arg(command);
    else
        text += tr("Remove it (for example: %1).").arg(command);
    return text;
}

// How the user removes what stands under the lock's name.
QString SettingsLock::removeCommand(const Judgement &judged, bool folder)
{
    const QString file = QDir::toNativeSeparators(judged.path);
    const QString command
        = folder ? QStringLiteral("rm -r \"%1\"").arg(file) : QStringLiteral("rm \"%1\"").arg(file);
    if (judged.needsOthersRights)
        return QStringLiteral("sudo ") + command;
    if (folder && judged.needsOwnRights)
        return QStringLiteral("chmod -R u+rwx \"%1\" && ").arg(file) + command;
    return command;
}

// What stands under the lock's name when it is no lock.
QString SettingsLock::thingText(const Judgement &judged)
{
    switch (judged.thing) {
    case SettingsLockThing::Folder:
        return tr("a folder");
    case SettingsLockThing::Pipe:
        return tr("a named pipe (FIFO)");
    case SettingsLockThing::Socket:
        return tr("a socket");
    case SettingsLockThing::CharacterDevice:
        return tr("a character device");
    case SettingsLockThing::BlockDevice:
        return tr("a block device");
    case SettingsLockThing::Link:
        return judged.leadsNowhere
            ? tr("a symbolic link to %1, which does not exist").arg(shown(judged.linkTarget))
            : tr("a symbolic link to %1").arg(shown(judged.linkTarget));
    case SettingsLockThing::Unknown:
        break;
    }
    return tr("a file of an unknown kind");
}

#ifdef Q_OS_UNIX

// The program that made a lock, with its process number when `withProcess`, and the machine it
// runs on when that is not this one: "VyLumiVane (process 4711)", "VyLumiVane on the machine
// diveshop". Without the number, no process of another machine is told as if it ran here.
QString SettingsLock::makerText(const LockFacts::Maker &maker, bool withProcess)
{
    const QString program
        = maker.program.isEmpty() ? tr("another program") : shown(QString::fromUtf8(maker.program));
    QString machine;
    if (maker.otherMachine) {
        machine = maker.host.isEmpty() ? tr("another machine")
            : maker.host == QSysInfo::machineHostName()
            ? tr("another machine named %1").arg(shown(maker.host))
            : tr("the machine %1").arg(shown(maker.host));
    }
    if (!withProcess)
        return machine.isEmpty() ? program : tr("%1 on %2").arg(program, machine);
    return machine.isEmpty() ? tr("%1 (process %2)").arg(program).arg(maker.pid)
                             : tr("%1 (process %2 on %3)").arg(program).arg(maker.pid).arg(machine);
}

#endif
