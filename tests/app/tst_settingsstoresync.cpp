// The settings store's file checked after a sync: a store cut short is seen (whatever the
// toolkit's status says) and the earlier file is put back; and what a killed writer of the store
// leaves (its lock, save temporaries, the second name of the earlier file) is removed at the
// next start, but not while another running process holds the store.

#include "app/settingsstore.h"
#include "core/staletemporaries.h"
#include "tests/support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

void fill(QSettings &settings, int keys, const QString &value)
{
    for (int i = 0; i < keys; ++i)
        settings.setValue(QStringLiteral("Settings/Group %1/Key %2").arg(i % 7).arg(i), value);
}

// A lock as the program `application`, running as process `pid` on this machine, leaves it.
bool putLock(const QString &path, qint64 pid, const QByteArray &application = "VyLumiVane")
{
    return putFile(path,
                   QByteArray::number(pid) + '\n' + application + '\n'
                       + QSysInfo::machineHostName().toUtf8() + '\n');
}

// The number of a process that has ended.
qint64 endedProcess()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    if (!process.waitForFinished())
        return -1;
    return process.processId() > 0 ? process.processId() : 999999;
}

} // namespace

class TestSettingsStoreSync : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void wholeStore();
    void storeCutShort_data();
    void storeCutShort();
    void fullDiskPutsTheEarlierStoreBack();
    void staleFiles_data();
    void staleFiles();
    void runningWriterKeepsItsFiles();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_store;
};

void TestSettingsStoreSync::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = m_dir->filePath(QStringLiteral("VyLumiVane.conf"));
}

void TestSettingsStoreSync::wholeStore()
{
    QSettings settings(m_store, QSettings::IniFormat);
    QVERIFY(SettingsStore::syncWhole(settings)); // nothing yet: no file, no keys
    fill(settings, 50, QStringLiteral("a value, with a comma"));
    settings.setValue(QStringLiteral("Top"), QByteArray(300, '\n'));
    settings.setValue(QStringLiteral("Settings/List"), QStringList {"a", "b=c", "[d]"});
    QVERIFY(SettingsStore::syncWhole(settings));
    QVERIFY(SettingsStore::isWrittenWhole(settings));
    QCOMPARE(entries(m_dir->path()), QStringList {"VyLumiVane.conf"});
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).allKeys().size(), 52);
}

void TestSettingsStoreSync::storeCutShort_data()
{
    QTest::addColumn<int>("cut"); // bytes taken from the end
    QTest::addColumn<bool>("atLineEnd");
    QTest::newRow("inside the last line") << 5 << false;
    QTest::newRow("the last line") << 0 << true;
    QTest::newRow("half the file") << -1 << true;
}

void TestSettingsStoreSync::storeCutShort()
{
    QFETCH(int, cut);
    QFETCH(bool, atLineEnd);
    QSettings settings(m_store, QSettings::IniFormat);
    fill(settings, 40, QStringLiteral("value"));
    settings.sync();
    QVERIFY(SettingsStore::isWrittenWhole(settings));

    // The file cut as a disk that filled up cuts it: the toolkit does not notice.
    QByteArray bytes = fileBytes(m_store);
    if (cut > 0) {
        bytes.chop(cut);
    } else {
        const qsizetype end = cut < 0 ? bytes.size() / 2 : bytes.size() - 1;
        bytes.truncate(bytes.lastIndexOf('\n', end - 1) + 1);
    }
    QCOMPARE(bytes.endsWith('\n'), atLineEnd);
    QFile file(m_store);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(bytes.size()));
    file.close();
    QCOMPARE(settings.status(), QSettings::NoError);
    QVERIFY(!SettingsStore::isWrittenWhole(settings));
}

void TestSettingsStoreSync::fullDiskPutsTheEarlierStoreBack()
{
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        fill(earlier, 20, QStringLiteral("earlier"));
    }
    const QByteArray before = fileBytes(m_store);
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.isActive());
        QSettings settings(m_store, QSettings::IniFormat);
        fill(settings, 400, QStringLiteral("a longer value than the earlier one"));
        QCOMPARE(settings.status(), QSettings::NoError);
        QVERIFY(!SettingsStore::syncWhole(settings));
        QCOMPARE(fileBytes(m_store), before);
        // The store's own sync when it goes finds the earlier file back and writes nothing more.
    }
    QCOMPARE(fileBytes(m_store), before);
    QCOMPARE(entries(m_dir->path()), QStringList {"VyLumiVane.conf"});
    QVERIFY(SettingsStore::failureText(m_store).contains(QDir::toNativeSeparators(m_store)));
}

void TestSettingsStoreSync::staleFiles_data()
{
    QTest::addColumn<QString>("lock"); // who left the lock
    QTest::addColumn<bool>("cleaned");
    QTest::newRow("no lock") << "none" << true;
    QTest::newRow("a process that has ended") << "ended" << true;
    QTest::newRow("an earlier run under this process's number") << "own" << true;
    QTest::newRow("unreadable, old") << "empty old" << true;
    QTest::newRow("unreadable, being written now") << "empty new" << false;
}

void TestSettingsStoreSync::staleFiles()
{
    QFETCH(QString, lock);
    QFETCH(bool, cleaned);
    QVERIFY(putFile(m_store, "[Settings]\nA=1\n"));
    const QString lockPath = m_store + QStringLiteral(".lock");
    if (lock == QLatin1String("ended"))
        QVERIFY(putLock(lockPath, endedProcess()));
    else if (lock == QLatin1String("own")) // a lock the toolkit takes for a running one
        QVERIFY(putLock(lockPath, QCoreApplication::applicationPid(),
                        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8()));
    else if (lock.startsWith(QLatin1String("empty")))
        QVERIFY(putFile(lockPath, QByteArray()));
    if (lock == QLatin1String("empty old")) {
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-120),
                                 QFileDevice::FileModificationTime));
    }
    // The writer's temporary, left by a killed write, and the user's own copies.
    QVERIFY(putFile(m_dir->filePath(StaleTemporaries::newTemporaryName("VyLumiVane.conf")),
                    "[Settings]\nA="));
    QVERIFY(putFile(m_store + QStringLiteral(".aBcDeF"), "[Settings]\nA=2\n"));
    QVERIFY(putFile(m_store + QStringLiteral(".previous"), "[Settings]\nA=0\n"));
    QVERIFY(putFile(m_dir->filePath("Vy.conf"), "[Settings]\nB=2\n"));
    QVERIFY(putFile(m_dir->filePath(StaleTemporaries::newTemporaryName("Vy.conf")), "not ours"));
    const QStringList before = entries(m_dir->path());

    SettingsStore::removeStaleFiles(m_store);
    if (cleaned) {
        QStringList left = before.filter(QStringLiteral("Vy.conf"));
        left << "VyLumiVane.conf"
             << "VyLumiVane.conf.aBcDeF"
             << "VyLumiVane.conf.previous";
        left.sort();
        QCOMPARE(entries(m_dir->path()), left);
    } else {
        QCOMPARE(entries(m_dir->path()), before);
    }
    QCOMPARE(fileBytes(m_store), QByteArray("[Settings]\nA=1\n"));
}

void TestSettingsStoreSync::runningWriterKeepsItsFiles()
{
    // Another running process holds the store's lock: its temporary may be a write under way.
    QVERIFY(putFile(m_store, "[Settings]\nA=1\n"));
    QVERIFY(putFile(m_dir->filePath(StaleTemporaries::newTemporaryName("VyLumiVane.conf")),
                    "[Settings]\nA="));
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(holder.waitForStarted());
    QVERIFY(putLock(m_store + QStringLiteral(".lock"), holder.processId(), "sleep"));
    const QStringList before = entries(m_dir->path());
    SettingsStore::removeStaleFiles(m_store);
    QCOMPARE(entries(m_dir->path()), before);
    holder.kill();
    QVERIFY(holder.waitForFinished());
}

QTEST_GUILESS_MAIN(TestSettingsStoreSync)
#include "tst_settingsstoresync.moc"
