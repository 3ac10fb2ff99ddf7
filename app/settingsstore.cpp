#include "app/settingsstore.h"

#include "app/windowquestions.h"
#include "core/settingswriter.h"
#include "core/staletemporaries.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLockFile>
#include <QMetaObject>
#include <QSettings>

namespace SettingsStore {

bool isFileBacked(const QSettings &settings)
{
    return SettingsWriter::isFileBacked(settings);
}

QString failureText(const QString &fileName, const QString &reason)
{
    return QCoreApplication::translate("SettingsStore",
                                       "The settings could not be saved to %1.\n\n%2\n\nThe "
                                       "earlier settings are kept; the settings changed in this "
                                       "session are lost.")
        .arg(QDir::toNativeSeparators(fileName), reason);
}

void removeStaleFiles(const QString &fileName)
{
    // A lock that a process left when it died goes; one a live process holds stays, and then so
    // does everything else.
    if (!SettingsWriter::removeStaleLock(fileName))
        return;
    // While the lock is held no other process reads, merges or replaces the store, so what is
    // beside it under the writer's names is left over, unless a live writer holds it (a private
    // folder goes down outside the lock). Any other name is left alone: it may be the user's own.
    QLockFile lock(SettingsWriter::lockFileName(fileName));
    if (!lock.tryLock(0))
        return;
    StaleTemporaries::removeLeftOverOf(fileName);
    lock.unlock();
}

void tellFailures()
{
    SettingsWriter::setFailureHandler([](const QString &fileName, const QString &reason) {
        QMetaObject::invokeMethod(
            qApp,
            [fileName, reason] {
                WindowQuestions::tell(QApplication::activeWindow(), failureText(fileName, reason));
            },
            Qt::QueuedConnection);
    });
}

} // namespace SettingsStore
