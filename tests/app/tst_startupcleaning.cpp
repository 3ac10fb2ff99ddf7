// The cleaning at start-up: what killed saves left beside the settings store and in the theme
// folder the settings name goes, and nothing else.

#include "app/startupcleaning.h"
#include "themes/themedesigner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool putFile(const QString &path, const QDateTime &changed)
{
    QFile file(path);
    // Written out before the time is set, which a later write would change again.
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1 && file.flush()
        && file.setFileTime(changed, QFileDevice::FileModificationTime);
}

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

} // namespace

class TestStartupCleaning : public QObject
{
    Q_OBJECT

private slots:
    void removesWhatKilledSavesLeft();
};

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
    QVERIFY(putFile(folder.filePath("Deep.thm.aBcDeF"), earlier));
    QVERIFY(putFile(folder.filePath("Night.thm.zYxWvU"), earlier));
    QVERIFY(putFile(folder.filePath("Night.thm.NoWnOw"), now)); // may be a save under way
    QVERIFY(putFile(folder.filePath("readme.txt.aBcDeF"), earlier));
    QVERIFY(putFile(store + QStringLiteral(".qWeRtY"), earlier));
    QVERIFY(putFile(store + QStringLiteral(".previous"), earlier));
    QVERIFY(putFile(store + QStringLiteral(".lock"), earlier)); // its writer died before filling it

    StartupCleaning::removeStaleFiles();

    QCOMPARE(entries(themes.path()),
             QStringList({"Deep.thm", "Night.thm.NoWnOw", "readme.txt.aBcDeF"}));
    QCOMPARE(entries(QFileInfo(store).path()), QStringList {QFileInfo(store).fileName()});
    QCOMPARE(QSettings().value(ThemeDesigner::SettingsThemeDirectoryKey).toString(), themes.path());
}

QTEST_MAIN(TestStartupCleaning)
#include "tst_startupcleaning.moc"
