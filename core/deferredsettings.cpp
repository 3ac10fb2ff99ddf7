/*
 * Turns the toolkit's posted update requests into notes instead of writes: event() counts each as
 * a change, and syncNow drains queued requests before writing.
 */
#include "core/deferredsettings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

DeferredSettings::DeferredSettings(const QString &path) : QSettings(path, QSettings::IniFormat) { }

void DeferredSettings::takeUpdateRequests()
{
    // Queued events are delivered only on the owner's thread; elsewhere a change is assumed.
    if (thread() == QThread::currentThread())
        QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    else
        noteChange(); // they cannot be seen from here
}

void DeferredSettings::syncNow()
{
    takeUpdateRequests();
    sync();
    unsynced = false;
}

void DeferredSettings::noteChange()
{
    changed = unsynced = true;
    ++changes;
}

bool DeferredSettings::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest) {
        noteChange();
        return true;
    }
    return QSettings::event(event);
}
