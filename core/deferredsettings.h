#pragma once

#include <QSettings>

// The settings writer's QSettings for a store that is a file. The toolkit asks for a sync of it
// after a change by posting an update request; those are taken here and only noted, so the copy's
// file is written by the writer's commit alone.
class DeferredSettings : public QSettings
{
public:
    explicit DeferredSettings(const QString &path);

    // Brings the notes below up to date with the requests still queued for this thread.
    void takeUpdateRequests();
    void syncNow();

    // Keys were set or removed since the last commit that applied them.
    bool changed = false;
    // A change since the last sync: the toolkit would sync when destroyed.
    bool unsynced = false;
    // How many changes were noted so far.
    int changes = 0;

protected:
    bool event(QEvent *event) override;

private:
    void noteChange();
};
