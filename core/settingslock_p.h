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
    Failed, // the takeover file could not be made
};

// What stands under the name when it is no lock.
enum class SettingsLockThing { Folder, Pipe, Socket, CharacterDevice, BlockDevice, Link, Unknown };

struct SettingsLock::Judgement
{
    Verdict verdict = Verdict::Held;
    QString path; // the file looked at: the lock, or its takeover file
    QString holder; // who holds it, for the message
    QString owner; // the account the file belongs to
    uint ownerId = 0;
    qint64 ageMs = 0;
    SettingsLockThing thing = SettingsLockThing::Unknown;
    QString linkTarget; // where a link leads (its bytes as read)
    bool leadsNowhere = false; // a link to nothing
    // Removing it takes another account's rights (sudo): something in the way is another
    // account's, or neither it nor its folder is this account's.
    bool needsOthersRights = true;
    // `owner` is the account of something the folder holds, not of the folder.
    bool ownerInside = false;
    // A folder of this account in the way that it may not open or change as it is: it gives itself
    // the rights first.
    bool needsOwnRights = false;
    // A folder too large to look through: whether this account may remove all it holds is unknown.
    bool tooLarge = false;
    // Made on another machine, where the file system keeps no file locks: nothing here tells
    // whether it is in use until it is StaleMs old. `maker` names the program and its machine.
    bool unjudged = false;
    QString maker;
    // look(): left over, and still open (and held where the file system keeps locks) for its
    // removal.
    bool leftOver = false;
    // look(): held (flock) while it stays open, so that no other process removes it meanwhile.
    // Where the file system keeps no locks nothing holds it, and it is removed under a claim.
    bool held = false;
    // Another process holds the takeover file: it is taking over a lock left over. `holder` names
    // it.
    bool takingOver = false;
};
