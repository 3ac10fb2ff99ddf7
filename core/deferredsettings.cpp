#include "core/deferredsettings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

DeferredSettings::DeferredSettings(const QString &path) : QSettings(path, QSettings::IniFormat) { }

void DeferredSettings::takeUpdateRequests()
{
    if (thread() == QThread::currentThread())
        QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    else
        changed = unsynced = true; // they cannot be seen from here
}

void DeferredSettings::syncNow()
{
    takeUpdateRequests();
    sync();
    unsynced = false;
}

bool DeferredSettings::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest) {
        changed = unsynced = true;
        return true;
    }
    return QSettings::event(event);
}
