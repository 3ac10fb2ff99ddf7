// Settings changed through SettingsWriter: the changes reach the store, and only they do: what
// other writers stored meanwhile stays, in this process or in others committing at the same moment
// (the test runs itself as those other processes), and each key is as its last writer left it. A
// write that cannot be made whole (a full disk) or a store that cannot be read keeps the earlier
// store as it was, is told once with its cause, and nothing of the store is left outside its folder
// or beside it.

#include "core/settingswriter.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/settingschild.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <thread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Everything in a folder, hidden or not, folders too.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                               | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// A store of about 100 kB, as a user's grows over the years.
void fillLarge(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    for (int i = 0; i < 1000; ++i)
        settings.setValue(QStringLiteral("Settings/Group %1/Key %2").arg(i % 9).arg(i),
                          QStringLiteral("a stored value of some length, number %1").arg(i));
}

using SettingsChild::Child;
using SettingsChild::keyOf;
using SettingsChild::valueOf;

} // namespace

class TestSettingsWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void changesReachTheStore();
    void writesOfOthersMeanwhileStay();
    void onlyThisWritersChangesWin();
    void keyLeftAloneInAnotherProcessKeepsItsChange();
    void removingAKeyAnotherWriterAdded_data();
    void removingAKeyAnotherWriterAdded();
    void anotherWritersLockIsWaitedFor();
    void staleLockOfAnotherUser_data();
    void staleLockOfAnotherUser();
    void unreadableStoreIsKept_data();
    void unreadableStoreIsKept();
    void nothingOfTheStoreLeftElsewhere();
    void readersSeeEveryWrite();
    void storeInANewFolderOrBehindALink();
    void storeRemovedMeanwhile();
    void cutShortStoresAreNotWhole_data();
    void cutShortStoresAreNotWhole();
    void fullDiskKeepsTheStoreAndIsToldOnce();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_store;
    int m_told = 0;
    QString m_toldFile;
    QString m_toldReason;
};

void TestSettingsWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = m_dir->filePath(QStringLiteral("VyLumiVane.conf"));
    m_told = 0;
    m_toldFile.clear();
    m_toldReason.clear();
    SettingsWriter::setFailureHandler([this](const QString &fileName, const QString &reason) {
        ++m_told;
        m_toldFile = fileName;
        m_toldReason = reason;
    });
}

void TestSettingsWriter::cleanup()
{
    SettingsWriter::setFailureHandler(nullptr);
}

void TestSettingsWriter::changesReachTheStore()
{
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        earlier.setValue(QStringLiteral("Settings/Kept"), QStringLiteral("kept"));
        earlier.setValue(QStringLiteral("Settings/Gone"), 1);
        earlier.setValue(QStringLiteral("Settings/Changed"), QStringLiteral("old"));
    }
    {
        SettingsWriter writer(m_store);
        QSettings &settings = writer.settings();
        QCOMPARE(settings.value(QStringLiteral("Settings/Changed")).toString(),
                 QStringLiteral("old"));
        settings.setValue(QStringLiteral("Settings/Changed"), QStringLiteral("new"));
        settings.remove(QStringLiteral("Settings/Gone"));
        settings.beginGroup(QStringLiteral("Settings"));
        settings.setValue(QStringLiteral("Geometry Clock"), QByteArray("\x01\x02\n\x03", 4));
        settings.setValue(QStringLiteral("List"), QStringList {"a", "b,c"});
        // Left open: the writer closes it.
        QVERIFY(writer.commit());
        QCOMPARE(writer.fileName(), m_store);
        // What was committed is still there to read.
        QCOMPARE(settings.value(QStringLiteral("Settings/Changed")).toString(),
                 QStringLiteral("new"));
        // Nothing more changed: nothing more is written when it goes.
    }
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.allKeys().size(), 4);
    QCOMPARE(store.value(QStringLiteral("Settings/Kept")).toString(), QStringLiteral("kept"));
    QCOMPARE(store.value(QStringLiteral("Settings/Changed")).toString(), QStringLiteral("new"));
    QCOMPARE(store.value(QStringLiteral("Settings/Geometry Clock")).toByteArray(),
             QByteArray("\x01\x02\n\x03", 4));
    QCOMPARE(store.value(QStringLiteral("Settings/List")).toStringList(),
             QStringList({"a", "b,c"}));
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
    QCOMPARE(m_told, 0);
}

void TestSettingsWriter::writesOfOthersMeanwhileStay()
{
    // Two dialogs open at once, each storing its own key when it closes.
    SettingsWriter first(m_store);
    {
        SettingsWriter second(m_store);
        second.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("c"));
    }
    first.settings().setValue(QStringLiteral("Settings/Geometry Upload"), QByteArray("u"));
    QVERIFY(first.commit());
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("Settings/Geometry Clock")).toByteArray(), "c");
    QCOMPARE(store.value(QStringLiteral("Settings/Geometry Upload")).toByteArray(), "u");
}

void TestSettingsWriter::onlyThisWritersChangesWin()
{
    const QString level = QStringLiteral("Settings/Message Level");
    const QString language = QStringLiteral("Settings/Language");
    const QString position = QStringLiteral("Settings/Main Position Qt6");
    const QString size = QStringLiteral("Settings/Main Size Qt6");
    const QString latitude = QStringLiteral("Settings/Location Lat");
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        earlier.setValue(level, 0);
        earlier.setValue(language, QStringLiteral("de"));
        earlier.setValue(size, QSize(800, 600));
    }
    // The window read the store at its start; meanwhile another writer changed three keys and
    // added one. At its close the window writes every key it holds: the level as it read it (no
    // change of its own, so the other writer's stays), its size as it read it (its own, so it is
    // written all the same); it removes the language and adds a key (its changes, which win).
    SettingsWriter window(m_store);
    {
        SettingsWriter dialog(m_store);
        dialog.settings().setValue(level, 1);
        dialog.settings().setValue(language, QStringLiteral("fr"));
        dialog.settings().setValue(position, QPoint(3, 4));
        dialog.settings().setValue(size, QSize(1024, 768));
    }
    window.keepOwn({size});
    window.settings().setValue(level, window.settings().value(level));
    window.settings().setValue(size, window.settings().value(size));
    window.settings().remove(language);
    window.settings().setValue(latitude, 1.5);
    QVERIFY(window.commit());
    {
        const QSettings store(m_store, QSettings::IniFormat);
        QCOMPARE(store.value(level).toInt(), 1);
        QVERIFY(!store.contains(language));
        QCOMPARE(store.value(position).toPoint(), QPoint(3, 4));
        QCOMPARE(store.value(size).toSize(), QSize(800, 600));
        QCOMPARE(store.value(latitude).toDouble(), 1.5);
    }
    // A value the window wrote is as it knows it from then on: set again later it is no change.
    {
        SettingsWriter dialog(m_store);
        dialog.settings().setValue(latitude, 2.5);
    }
    window.settings().setValue(latitude, 1.5);
    window.settings().setValue(level, 7);
    QVERIFY(window.commit());
    {
        const QSettings store(m_store, QSettings::IniFormat);
        QCOMPARE(store.value(latitude).toDouble(), 2.5);
        QCOMPARE(store.value(level).toInt(), 7);
    }
    // The same for a writer whose commit found the store as it had read it.
    SettingsWriter later(m_store);
    later.settings().setValue(latitude, 3.5);
    QVERIFY(later.commit());
    {
        SettingsWriter dialog(m_store);
        dialog.settings().setValue(latitude, 4.5);
    }
    later.settings().setValue(latitude, 3.5);
    QVERIFY(later.commit());
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(latitude).toDouble(), 4.5);
}

// Two copies of the program: a key one copy changed and the other left alone keeps the change,
// whichever writes last, though the other writes every key it holds.
void TestSettingsWriter::keyLeftAloneInAnotherProcessKeepsItsChange()
{
    const QString key = keyOf(QStringLiteral("Shared"), 0);
    const QString initial = QStringLiteral("initial");
    QSettings(m_store, QSettings::IniFormat).setValue(key, initial);

    // The other copy read the store, then this one changes the key; the other writes last.
    {
        Child other({"rewrite", m_store, QStringLiteral("Shared"), "1", "wait", "one"});
        QVERIFY(other.waitReady());
        {
            SettingsWriter writer(m_store);
            writer.settings().setValue(key, QStringLiteral("this copy's choice"));
        }
        QVERIFY(other.go());
        QCOMPARE(other.failures(), 0);
    }
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toString(),
             QStringLiteral("this copy's choice"));

    // This copy read the store, then the other changes the key; this one writes last.
    SettingsWriter window(m_store);
    const QVariant read = window.settings().value(key);
    {
        Child other({"set", m_store, QStringLiteral("Shared"), "1"});
        QCOMPARE(other.failures(), 0);
    }
    window.settings().setValue(key, read);
    QVERIFY(window.commit());
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toString(),
             valueOf(QStringLiteral("Shared"), 0));
}

void TestSettingsWriter::removingAKeyAnotherWriterAdded_data()
{
    QTest::addColumn<bool>("storeAtStart");
    QTest::addColumn<bool>("alsoSet");
    QTest::newRow("the removal alone") << true << false;
    QTest::newRow("no store yet when the writer read it") << false << false;
    QTest::newRow("with a key set beside it") << true << true;
}

// The window removes a key it never had, which another writer added after the window read the
// store: the removal changes nothing of the window's own, so the commit succeeds, the other
// writer's key stays, and a key set beside the removal is written.
void TestSettingsWriter::removingAKeyAnotherWriterAdded()
{
    QFETCH(bool, storeAtStart);
    QFETCH(bool, alsoSet);
    const QString added = QStringLiteral("Settings/File Tree Root");
    const QString set = QStringLiteral("Settings/Message Level");
    if (storeAtStart)
        QSettings(m_store, QSettings::IniFormat).setValue(QStringLiteral("Settings/Language"), "de");
    SettingsWriter window(m_store);
    {
        SettingsWriter other(m_store);
        other.settings().setValue(added, QStringLiteral("/home/other"));
    }
    window.settings().remove(added);
    if (alsoSet)
        window.settings().setValue(set, 2);
    QVERIFY2(window.commit(), qPrintable(window.errorString()));
    QCOMPARE(m_told, 0);
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.value(added).toString(), QStringLiteral("/home/other"));
    QCOMPARE(store.contains(set), alsoSet);
    QCOMPARE(store.value(QStringLiteral("Settings/Language")).toString(),
             storeAtStart ? QStringLiteral("de") : QString());
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
}

// Another process holds the store's lock: the commit waits for it, and when it is not let go of
// in time the commit fails, keeps the store and names who holds it.
void TestSettingsWriter::anotherWritersLockIsWaitedFor()
{
    const QString key = QStringLiteral("Settings/Geometry Clock");
    {
        SettingsWriter writer(m_store);
        writer.settings().setValue(key, QByteArray("before"));
    }
    const QByteArray before = fileBytes(m_store);
    QLockFile other(SettingsWriter::lockFileName(m_store));
    QVERIFY(other.tryLock(0));
    {
        SettingsWriter writer(m_store);
        writer.settings().setValue(key, QByteArray("waited"));
        std::thread release([&other] {
            QThread::msleep(300);
            other.unlock();
        });
        const bool committed = writer.commit();
        release.join();
        QVERIFY(committed);
    }
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "waited");

    QVERIFY(other.tryLock(0));
    const QByteArray waited = fileBytes(m_store);
    {
        // On the window's thread the commit waits about two seconds, not ten, and is told once.
        SettingsWriter writer(m_store);
        writer.settings().setValue(key, QByteArray("late"));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!writer.commit());
        const qint64 waitedMs = timer.elapsed();
        QVERIFY2(waitedMs >= SettingsWriter::WindowLockWaitMs && waitedMs < 6000,
                 qPrintable(QString::number(waitedMs)));
        QVERIFY2(writer.errorString().contains(
                     QStringLiteral("process %1").arg(QCoreApplication::applicationPid())),
                 qPrintable(writer.errorString()));
        QCOMPARE(m_told, 1);
        QCOMPARE(fileBytes(m_store), waited);
        // The same change is not waited for again: the next commit tries once.
        timer.restart();
        QVERIFY(!writer.commit());
        QVERIFY2(timer.elapsed() < SettingsWriter::WindowLockWaitMs,
                 qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(m_told, 1);
        other.unlock();
        // Let go of now: the change was kept for the next commit.
        QVERIFY(writer.commit());
        QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "late");
    }
    QCOMPARE(m_told, 1);

    // A writer that goes after a failed commit does not wait a second time.
    QVERIFY(other.tryLock(0));
    QElapsedTimer timer;
    {
        SettingsWriter writer(m_store);
        writer.settings().setValue(key, QByteArray("lost"));
        QVERIFY(!writer.commit(SettingsWriter::Notice::Caller));
        timer.start();
    }
    QVERIFY2(timer.elapsed() < SettingsWriter::WindowLockWaitMs,
             qPrintable(QString::number(timer.elapsed())));
    other.unlock();
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "late");
    // A good write: the next failure is told again.
    SettingsWriter good(m_store);
    good.settings().setValue(key, QByteArray("good"));
    QVERIFY(good.commit());
    QVERIFY(before != waited);
}

void TestSettingsWriter::staleLockOfAnotherUser_data()
{
    QTest::addColumn<bool>("sticky");
    QTest::newRow("a folder open to all: the lock is taken over") << false;
    QTest::newRow("a sticky folder: the lock stays, unnamed") << true;
}

// A lock left by a killed run of the program as root (a process that no longer runs, mode 0644):
// a writer of another user takes it over at once where it may remove it, and where it may not,
// fails without naming the process that is gone.
void TestSettingsWriter::staleLockOfAnotherUser()
{
    QFETCH(bool, sticky);
    if (::geteuid() != 0)
        QSKIP("needs root, to leave a lock another user cannot open for writing");
    constexpr qint64 GonePid = 999999;
    QVERIFY(::kill(pid_t(GonePid), 0) != 0);
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), sticky ? 01777 : 0777) == 0);
    const QString lockPath = SettingsWriter::lockFileName(m_store);
    {
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(GonePid) + "\nVyLumiVane\n"
                   + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    QVERIFY(::chmod(QFile::encodeName(lockPath).constData(), 0644) == 0);

    Child other({"set", m_store, QStringLiteral("Other"), "1", "nobody"});
    QString reason;
    const int failed = other.failures(&reason);
    QVERIFY2(!reason.contains(QString::number(GonePid)), qPrintable(reason));
    if (sticky) {
        QCOMPARE(failed, 1);
        QVERIFY(QFileInfo::exists(lockPath));
    } else {
        QVERIFY2(failed == 0, qPrintable(reason));
        QCOMPARE(QSettings(m_store, QSettings::IniFormat)
                     .value(keyOf(QStringLiteral("Other"), 0))
                     .toString(),
                 valueOf(QStringLiteral("Other"), 0));
        QVERIFY(!QFileInfo::exists(lockPath));
    }
}

void TestSettingsWriter::unreadableStoreIsKept_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("damaged: a line the toolkit cannot read") << true;
    QTest::newRow("no permission to read it") << false;
}

// A store that exists but cannot be read is never replaced by only the commit's keys (50 keys
// became 1): the commit is refused with its cause and the store stays byte for byte.
void TestSettingsWriter::unreadableStoreIsKept()
{
    QFETCH(bool, damaged);
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        for (int i = 0; i < 50; ++i)
            earlier.setValue(keyOf(QStringLiteral("Stored"), i),
                             valueOf(QStringLiteral("Stored"), i));
    }
    if (damaged) {
        QFile file(m_store);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("a line without its equals sign\n") > 0);
    }
    const QByteArray before = fileBytes(m_store);
    QVERIFY(damaged || QFile::setPermissions(m_store, QFile::WriteOwner));

    QString reason;
    if (!damaged && ::geteuid() == 0) {
        // Root reads any file: the commit runs in a child that is the user nobody, who owns the
        // folder and the store but may not read the store.
        const uid_t nobody = SettingsChild::Nobody;
        QVERIFY(::chown(QFile::encodeName(m_dir->path()).constData(), nobody, nobody) == 0);
        QVERIFY(::chown(QFile::encodeName(m_store).constData(), nobody, nobody) == 0);
        Child child({"set", m_store, QStringLiteral("New"), "1", "nobody"});
        QCOMPARE(child.failures(&reason), 1);
    } else {
        SettingsWriter writer(m_store);
        writer.settings().setValue(keyOf(QStringLiteral("New"), 0), 1);
        QVERIFY(!writer.commit());
        reason = writer.errorString();
        QCOMPARE(m_told, 1);
        QCOMPARE(m_toldReason, reason);
    }
    QVERIFY2(reason.contains(damaged ? QStringLiteral("damaged") : qt_error_string(EACCES)),
             qPrintable(reason));
    QVERIFY(QFile::setPermissions(m_store, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(fileBytes(m_store), before);
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
}

// No copy of the store anywhere but the store itself: none in the temporary folder, none beside
// the store while a writer lives, none after it, whichever way it ends.
void TestSettingsWriter::nothingOfTheStoreLeftElsewhere()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QByteArray earlierTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const auto restore = qScopeGuard([&earlierTemporary] {
        if (earlierTemporary.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", earlierTemporary);
    });
    QCOMPARE(QDir::tempPath(), temporary.path());
    const QString address = QStringLiteral("Settings/Connect/Remote Support IP Address");
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        earlier.setValue(address, QStringLiteral("127.0.0.5"));
    }
    const auto onlyTheStore = [this, &temporary] {
        QDirIterator left(temporary.path(),
                          QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                          QDirIterator::Subdirectories);
        if (left.hasNext())
            return QStringLiteral("in the temporary folder: ") + left.next();
        const QStringList beside = entries(m_dir->path());
        return beside == QStringList {QStringLiteral("VyLumiVane.conf")}
            ? QString()
            : QStringLiteral("beside the store: ") + beside.join(QStringLiteral(", "));
    };

    {
        // Read only.
        SettingsWriter writer(m_store);
        QCOMPARE(writer.settings().value(address).toString(), QStringLiteral("127.0.0.5"));
        QCOMPARE(onlyTheStore(), QString());
    }
    QCOMPARE(onlyTheStore(), QString());
    {
        // Committed, then changed again and committed when it goes.
        SettingsWriter writer(m_store);
        writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("a"));
        QVERIFY(writer.commit());
        QCOMPARE(onlyTheStore(), QString());
        writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("b"));
    }
    QCOMPARE(onlyTheStore(), QString());
    {
        // Refused: the store is damaged meanwhile, and still when it goes.
        SettingsWriter writer(m_store);
        writer.settings().setValue(QStringLiteral("Settings/Geometry Upload"), QByteArray("u"));
        QFile file(m_store);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("[unclosed\n") > 0);
        file.close();
        QVERIFY(!writer.commit(SettingsWriter::Notice::Caller));
        QCOMPARE(onlyTheStore(), QString());
    }
    QCOMPARE(onlyTheStore(), QString());
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(address).toString(),
             QStringLiteral("127.0.0.5"));
}

void TestSettingsWriter::readersSeeEveryWrite()
{
    // A QSettings of this process reads the store again only when its size or time looks changed;
    // values of one length written in quick turns must still be seen, each at once.
    const QString key = QStringLiteral("Settings/Geometry Clock");
    for (int write = 0; write < 200; ++write) {
        const QByteArray value = QByteArray::number(write % 10);
        {
            SettingsWriter writer(m_store);
            writer.settings().setValue(key, value);
        }
        QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), value);
    }
    // The clock alone does not tell two writes apart when they fall in one millisecond, on any
    // file system. So each new store's time is later than the one it replaces, even where that
    // lies ahead of the clock (set on another machine, or before the clock was put back).
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(3600);
    {
        QFile file(m_store);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(ahead, QFileDevice::FileModificationTime));
    }
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "9");
    {
        SettingsWriter writer(m_store);
        writer.settings().setValue(key, QByteArray("8"));
    }
    QVERIFY(QFileInfo(m_store).lastModified().toMSecsSinceEpoch() > ahead.toMSecsSinceEpoch());
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "8");
}

void TestSettingsWriter::storeInANewFolderOrBehindALink()
{
    // The first start: no folder for the store yet.
    const QString fresh = m_dir->filePath(QStringLiteral("Vy/VyLumiVane.conf"));
    {
        SettingsWriter writer(fresh);
        writer.settings().setValue(QStringLiteral("Settings/Language"), QStringLiteral("de"));
        QVERIFY(writer.commit());
    }
    QCOMPARE(QSettings(fresh, QSettings::IniFormat).value("Settings/Language").toString(), "de");

    // A store the user keeps elsewhere and links into place is written where the link leads,
    // and the link stays.
    QTemporaryDir elsewhere;
    const QString kept = elsewhere.filePath(QStringLiteral("kept.conf"));
    QVERIFY(QFile::copy(fresh, kept));
    QVERIFY(QFile::link(kept, m_store));
    {
        SettingsWriter writer(m_store);
        QCOMPARE(writer.settings().value("Settings/Language").toString(), "de");
        writer.settings().setValue(QStringLiteral("Settings/Language"), QStringLiteral("fr"));
        QVERIFY(writer.commit());
    }
    QVERIFY(QFileInfo(m_store).isSymLink());
    QCOMPARE(QSettings(kept, QSettings::IniFormat).value("Settings/Language").toString(), "fr");
    QCOMPARE(entries(elsewhere.path()), QStringList {QStringLiteral("kept.conf")});
}

// The user removes the store while a dialog is open: the dialog's commit makes it again, with the
// dialog's own keys (the other keys were removed by the user), as QSettings does.
void TestSettingsWriter::storeRemovedMeanwhile()
{
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        earlier.setValue(QStringLiteral("Settings/Language"), QStringLiteral("de"));
    }
    SettingsWriter writer(m_store);
    QVERIFY(QFile::remove(m_store));
    writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("c"));
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.allKeys(), QStringList {QStringLiteral("Settings/Geometry Clock")});
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
}

void TestSettingsWriter::cutShortStoresAreNotWhole_data()
{
    QTest::addColumn<int>("cut"); // bytes taken from the end
    QTest::addColumn<bool>("atLineEnd");
    QTest::newRow("inside the last line") << 5 << false;
    QTest::newRow("the last line") << 0 << true;
    QTest::newRow("half the file") << -1 << true;
}

// A file cut as a disk that filled up cuts it, which the toolkit does not notice.
void TestSettingsWriter::cutShortStoresAreNotWhole()
{
    QFETCH(int, cut);
    QFETCH(bool, atLineEnd);
    {
        QSettings settings(m_store, QSettings::IniFormat);
        for (int i = 0; i < 40; ++i)
            settings.setValue(QStringLiteral("Settings/Group %1/Key %2").arg(i % 7).arg(i),
                              QStringLiteral("value, with a comma"));
        settings.setValue(QStringLiteral("Top"), QByteArray(30, '\n'));
    }
    QByteArray bytes = fileBytes(m_store);
    QVERIFY(SettingsWriter::isWhole(bytes, 41));
    if (cut > 0) {
        bytes.chop(cut);
    } else {
        const qsizetype end = cut < 0 ? bytes.size() / 2 : bytes.size() - 1;
        bytes.truncate(bytes.lastIndexOf('\n', end - 1) + 1);
    }
    QCOMPARE(bytes.endsWith('\n'), atLineEnd);
    QVERIFY(!SettingsWriter::isWhole(bytes, 41));
}

void TestSettingsWriter::fullDiskKeepsTheStoreAndIsToldOnce()
{
    fillLarge(m_store);
    const QByteArray before = fileBytes(m_store);
    QVERIFY(before.size() > 61440);
    {
        // The disk fills at 60 kB.
        FileSizeLimit limit(61440);
        QVERIFY(limit.isActive());
        for (int write = 0; write < 3; ++write) {
            SettingsWriter writer(m_store);
            QCOMPARE(writer.settings().allKeys().size(), 1000);
            writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"),
                                       QByteArray::number(write));
            QVERIFY(!writer.commit());
            QCOMPARE(fileBytes(m_store), before);
            // The writer tries again when it goes, and fails again.
        }
        QCOMPARE(fileBytes(m_store), before);
        QCOMPARE(m_told, 1);
        QCOMPARE(m_toldFile, m_store);
        QVERIFY2(m_toldReason.contains(qt_error_string(EFBIG)), qPrintable(m_toldReason));
        QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
    }
    // Room again: the next write is whole, and a later failure is told again.
    {
        SettingsWriter writer(m_store);
        writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("ok"));
        QVERIFY(writer.commit());
    }
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).allKeys().size(), 1001);
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.isActive());
        SettingsWriter writer(m_store);
        writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("no"));
        QVERIFY(!writer.commit());
    }
    QCOMPARE(m_told, 2);
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], SettingsChild::Argument) == 0)
        return SettingsChild::run(QCoreApplication::arguments().mid(2));
    QTEST_SET_MAIN_SOURCE_PATH
    TestSettingsWriter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingswriter.moc"
