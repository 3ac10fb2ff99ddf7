#include "app/settingsstore.h"

#include "app/windowquestions.h"
#include "core/settingslock.h"
#include "core/settingswriter.h"
#include "core/staletemporaries.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMetaObject>
#include <QSettings>

namespace SettingsStore {

bool isFileBacked(const QSettings &settings)
{
    return SettingsWriter::isFileBacked(settings);
}

QString failureText(const QString &fileName, const QString &reason)
{
    // The writer that failed keeps its changes for its next commit: the window's, which lives as
    // long as the window, commits them at the close; a dialog's goes with them.
    return QCoreApplication::translate("SettingsStore",
                                       "The settings could not be saved to %1.\n\n%2\n\nThe "
                                       "earlier settings are kept. What was not saved is lost "
                                       "unless a later save writes it, as the main window writes "
                                       "its settings when it closes.")
        .arg(QDir::toNativeSeparators(fileName), reason);
}

void removeStaleFiles(const QString &fileName)
{
    // A lock left over is taken over; one a live process holds stays, and then so does everything
    // else. While the lock is held no other process reads, merges or replaces the store, so what
    // is beside it under the writer's names is left over, unless a live writer holds it (a private
    // folder goes down outside the lock). Any other name is left alone: it may be the user's own.
    SettingsLock lock(fileName);
    QString error;
    if (lock.take(0, 0, &error))
        StaleTemporaries::removeLeftOverOf(fileName);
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
