#pragma once

// What the settings lock found under its name, shared by the lock's judgement and the texts that
// tell it.

#include "core/settingslock.h"

enum class SettingsLock::Verdict {
    Gone, // nothing stands in the way (any more)
    Held, // a live process holds it, or it cannot be judged yet
    Unreadable, // this account may not open it
    Kept, // left over, but this account may not remove it
    NotALock, // something no program makes as a lock: a pipe, a folder, a link...
};

struct SettingsLock::Judgement
{
    Verdict verdict = Verdict::Held;
    QString holder; // who holds it, for the message
    QString owner; // the account the file belongs to
    qint64 ageMs = 0;
    QString thing; // what stands under the name when it is no lock, for the message
    bool isFolder = false;
    bool isLink = false;
    // Removing it takes another account's rights (sudo): this account may not remove it, or what
    // it holds, or neither it nor its folder is this account's.
    bool needsOthersRights = true;
    // Made on another machine, where the file system keeps no file locks: nothing here tells
    // whether it is in use until it is StaleMs old. `maker` names the program and its machine.
    bool unjudged = false;
    QString maker;
};
