// The cleaning at start-up: what killed saves left beside the settings store and in the theme
// folder the settings name goes, and nothing else: a user's own files there, whatever their
// names, stay across any number of starts. Each test has a settings folder of its own, so a run
// leaves nothing for the next one in the same home folder.

#include "app/startupcleaning.h"
#include "core/staletemporaries.h"
#include "themes/themedesigner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

bool putFile(const QString &path, const QDateTime &changed)
{
    QFile file(path);
    // Written out before the time is set, which a later write would change again.
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1 && file.flush()
        && file.setFileTime(changed, QFileDevice::FileModificationTime);
}

// Everything in a folder, hidden or not, folders too.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                               | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

} // namespace

class TestStartupCleaning : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void removesWhatKilledSavesLeft();
    void usersFilesStayAcrossStarts();

private:
    std::unique_ptr<QTemporaryDir> m_settingsFolder;
};

void TestStartupCleaning::init()
{
    // The program's store, where a default QSettings keeps it, in a folder of this test's own.
    m_settingsFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settingsFolder->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsFolder->path());
    QVERIFY(QSettings().fileName().startsWith(m_settingsFolder->path()));
}

void TestStartupCleaning::removesWhatKilledSavesLeft()
{
    QTemporaryDir themes;
    QVERIFY(themes.isValid());
    const QString store = QSettings().fileName();
    {
        QSettings settings;
        settings.setValue(ThemeDesigner::SettingsThemeDirectoryKey, themes.path());
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime earlier = now.addSecs(-2 * StartupCleaning::StaleAfterSeconds);
    const QDir folder(themes.path());
    QVERIFY(putFile(folder.filePath("Deep.thm"), earlier));
    // What the writer leaves when it is killed while it writes.
    const QString deepLeft = StaleTemporaries::newTemporaryName(QStringLiteral("Deep.thm"));
    const QString nightLeft = StaleTemporaries::newTemporaryName(QStringLiteral("Night.thm"));
    const QString nightRunning = StaleTemporaries::newTemporaryName(QStringLiteral("Night.thm"));
    QVERIFY(putFile(folder.filePath(deepLeft), earlier));
    QVERIFY(putFile(folder.filePath(nightLeft), earlier));
    QVERIFY(putFile(folder.filePath(nightRunning), now)); // may be a save under way
    const QString storeFolder = QFileInfo(store).path();
    const QString storeLeft = StaleTemporaries::newTemporaryName(QFileInfo(store).fileName());
    QVERIFY(putFile(QDir(storeFolder).filePath(storeLeft), earlier));
    QVERIFY(putFile(store + QStringLiteral(".lock"), earlier)); // its writer died before filling it
    // A writer's private folder with its copy of the store.
    const QString folderLeft
        = QDir(storeFolder)
              .filePath(StaleTemporaries::newTemporaryName(QFileInfo(store).fileName()));
    QVERIFY(QDir().mkdir(folderLeft));
    QVERIFY(putFile(QDir(folderLeft).filePath(QStringLiteral("store.conf")), earlier));

    StartupCleaning::removeStaleFiles();

    QCOMPARE(entries(themes.path()), QStringList({nightRunning, "Deep.thm"}));
    QCOMPARE(entries(storeFolder), QStringList {QFileInfo(store).fileName()});
    QCOMPARE(QSettings().value(ThemeDesigner::SettingsThemeDirectoryKey).toString(), themes.path());
}

void TestStartupCleaning::usersFilesStayAcrossStarts()
{
    QTemporaryDir themes;
    QVERIFY(themes.isValid());
    const QString store = QSettings().fileName();
    {
        QSettings settings;
        settings.setValue(ThemeDesigner::SettingsThemeDirectoryKey, themes.path());
    }
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-30);
    const QDir folder(themes.path());
    const QStringList usersThemes {"Deep.thm.aBcDeF",  "Ocean.thm",     "Ocean.thm.2024v1",
                                   "Ocean.thm.backup", "Ocean.thm.bak", "Ocean.thm.old123"};
    for (const QString &name : usersThemes)
        QVERIFY(putFile(folder.filePath(name), longAgo));
    const QString storeFolder = QFileInfo(store).path();
    const QString storeName = QFileInfo(store).fileName();
    const QStringList usersStores {storeName + ".backup", storeName + ".previous",
                                   storeName + ".qWeRtY"};
    for (const QString &name : usersStores)
        QVERIFY(putFile(QDir(storeFolder).filePath(name), longAgo));

    for (int start = 0; start < 3; ++start) {
        // An interrupted write of a theme and of the store left a temporary each time.
        QVERIFY(putFile(folder.filePath(StaleTemporaries::newTemporaryName("Ocean.thm")), longAgo));
        QVERIFY(putFile(QDir(storeFolder).filePath(StaleTemporaries::newTemporaryName(storeName)),
                        longAgo));

        StartupCleaning::removeStaleFiles();

        QCOMPARE(entries(themes.path()), usersThemes);
        QStringList stores = usersStores + QStringList {storeName};
        stores.sort();
        QCOMPARE(entries(storeFolder), stores);
    }
}

QTEST_MAIN(TestStartupCleaning)
#include "tst_startupcleaning.moc"
