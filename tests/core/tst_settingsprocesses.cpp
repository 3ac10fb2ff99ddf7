// Processes that write one settings store at the same moments, as two copies of the program, or
// the program and vy-auxtabs, do: every commit succeeds and every key is as its last writer left
// it. The test runs itself as those processes (tests/support/settingschild.h). Each commit reads,
// merges and replaces the whole store under its lock, so 2,000 commits onto a store that grows to
// 2,000 keys take minutes with the sanitizers on a loaded machine (its CTest time-out says so).

#include "core/settingswriter.h"
#include "tests/support/nofilelocks.h"
#include "tests/support/settingschild.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using SettingsChild::Child;
using SettingsChild::keyOf;
using SettingsChild::valueOf;

// Everything in a folder, hidden or not, folders too.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                               | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

} // namespace

class TestSettingsProcesses : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void twoProcessesKeepEachOthersKeys_data();
    void twoProcessesKeepEachOthersKeys();
    void singleCommitsStartedTogether_data();
    void singleCommitsStartedTogether();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_store;
};

void TestSettingsProcesses::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = m_dir->filePath(QStringLiteral("VyLumiVane.conf"));
}

void TestSettingsProcesses::twoProcessesKeepEachOthersKeys_data()
{
    QTest::addColumn<QString>("firstMode");
    QTest::addColumn<int>("storedBefore");
    // "each": a writer for each key, as dialogs that open and close; "one": one writer for all,
    // as a window that stays open.
    QTest::addColumn<QString>("writers");
    QTest::newRow("both set 1,000 keys") << "set" << 0 << "each";
    QTest::newRow("one removes 1,000 keys while the other sets 1,000") << "remove" << 1000 << "one";
}

// Two copies of the program (or the program and vy-auxtabs) committing at the same moments: every
// commit succeeds and every key is as its last writer left it.
void TestSettingsProcesses::twoProcessesKeepEachOthersKeys()
{
    QFETCH(QString, firstMode);
    QFETCH(int, storedBefore);
    QFETCH(QString, writers);
    constexpr int Keys = 1000;
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        for (int i = 0; i < storedBefore; ++i)
            earlier.setValue(keyOf(QStringLiteral("First"), i),
                             valueOf(QStringLiteral("First"), i));
    }
    // One key a commit.
    Child first(
        {firstMode, m_store, QStringLiteral("First"), QString::number(Keys), "wait", writers});
    Child second(
        {"set", m_store, QStringLiteral("Second"), QString::number(Keys), "wait", writers});
    QVERIFY(first.waitReady());
    QVERIFY(second.waitReady());
    QVERIFY(first.go());
    QVERIFY(second.go());
    for (Child *child : {&first, &second}) {
        QString reason;
        const int failed = child->failures(&reason);
        QVERIFY2(failed == 0,
                 qPrintable(QStringLiteral("%1 commits failed: %2").arg(failed).arg(reason)));
    }

    const QSettings store(m_store, QSettings::IniFormat);
    int firstKept = 0;
    int secondKept = 0;
    for (int i = 0; i < Keys; ++i) {
        if (store.value(keyOf(QStringLiteral("First"), i)) == valueOf(QStringLiteral("First"), i))
            ++firstKept;
        if (store.value(keyOf(QStringLiteral("Second"), i))
            == valueOf(QStringLiteral("Second"), i)) {
            ++secondKept;
        }
    }
    qInfo("keys as their last writer left them: %d and %d of %d",
          firstMode == QLatin1String("set") ? firstKept : Keys - firstKept, secondKept, Keys);
    QCOMPARE(firstKept, firstMode == QLatin1String("set") ? Keys : 0);
    QCOMPARE(secondKept, Keys);
    QCOMPARE(store.allKeys().size(), firstKept + secondKept);
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
}

void TestSettingsProcesses::singleCommitsStartedTogether_data()
{
    QTest::addColumn<bool>("fileLocks");
    QTest::newRow("file locks") << true;
    // An NFS home whose lock service is not running: the store's lock file still keeps the two
    // apart.
    QTest::newRow("a file system without file locks") << false;
}

// Two processes that each commit one change, started together, as two copies of the program
// closing at once.
void TestSettingsProcesses::singleCommitsStartedTogether()
{
    QFETCH(bool, fileLocks);
    const QStringList where = fileLocks ? QStringList() : QStringList {QStringLiteral("nolocks")};
    constexpr int Pairs = 20;
    int lost = 0;
    for (int pair = 0; pair < Pairs; ++pair) {
        const QString first = QStringLiteral("First%1").arg(pair);
        const QString second = QStringLiteral("Second%1").arg(pair);
        Child one(QStringList {"set", m_store, first, "1", "wait"} + where);
        Child two(QStringList {"set", m_store, second, "1", "wait"} + where);
        QVERIFY(one.waitReady());
        QVERIFY(two.waitReady());
        QVERIFY(one.go());
        QVERIFY(two.go());
        QCOMPARE(one.failures(), 0);
        QCOMPARE(two.failures(), 0);
        const QSettings store(m_store, QSettings::IniFormat);
        if (store.value(keyOf(first, 0)) != valueOf(first, 0)
            || store.value(keyOf(second, 0)) != valueOf(second, 0)) {
            ++lost;
        }
    }
    qInfo("pairs that lost a change: %d of %d", lost, Pairs);
    QCOMPARE(lost, 0);
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).allKeys().size(), 2 * Pairs);
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], SettingsChild::Argument) == 0) {
        const QStringList arguments = QCoreApplication::arguments().mid(2);
        NoFileLocks::active = arguments.contains(QLatin1String("nolocks"));
        return SettingsChild::run(arguments);
    }
    QTEST_SET_MAIN_SOURCE_PATH
    TestSettingsProcesses test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsprocesses.moc"
