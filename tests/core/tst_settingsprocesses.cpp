// Processes that write one settings store at the same moments, as two copies of the program, or
// the program and vy-auxtabs, do: every commit succeeds and every key is as its last writer left
// it. The test runs itself as those processes (tests/support/settingschild.h). Each commit reads,
// merges and replaces the whole store under its lock, so 2,000 commits onto a store that grows to
// 2,000 keys take minutes with the sanitizers on a loaded machine (its CTest time-out says so).
// Every wait for a child is bounded by a hang (tests/support/hangbound.h), so that a child that
// hangs fails the test under its row and step; the steps are named, for the report of a test whose
// time ran out.

#include "core/settingswriter.h"
#include "tests/support/hangbound.h"
#include "tests/support/nofilelocks.h"
#include "tests/support/settingschild.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

using SettingsChild::Child;
using SettingsChild::keyOf;
using SettingsChild::valueOf;

// A child's start up to its first change, or its end after its last commit: only a hang takes
// longer. Its whole run of 1,000 commits: minutes with the sanitizers on a loaded machine, so
// only the test's own time bounds it.
constexpr int ChildStepMs = HangBound::FullMs;
constexpr int ChildRunMs = 30 * 60 * 1000;

// Starts the children together: each ready after its first change, then each told to go on.
// Empty when they went, else which child did not and at which step.
QString startTogether(const QList<std::pair<QString, Child *>> &children)
{
    HangBound::Step step(QStringLiteral("the writers start"));
    for (const auto &[name, child] : children) {
        const int bound = HangBound::ms(ChildStepMs);
        if (!child->waitReady(bound))
            return QStringLiteral("the %1 writer was not ready within %2 ms").arg(name).arg(bound);
    }
    for (const auto &[name, child] : children) {
        const int bound = HangBound::ms(ChildStepMs);
        if (!child->go(bound))
            return QStringLiteral("the %1 writer was not told to go within %2 ms")
                .arg(name)
                .arg(bound);
    }
    return {};
}

// Waits for a child's end, for up to `wantedMs`: empty when it ended and every commit of it
// succeeded, else which child did not and how.
QString endedWithEveryCommit(const QString &name, Child &child, int wantedMs)
{
    const HangBound::Step step(QStringLiteral("the %1 writer commits and ends").arg(name));
    const int bound = HangBound::ms(wantedMs);
    if (!child.endsWithin(bound))
        return QStringLiteral("the %1 writer did not end within %2 ms").arg(name).arg(bound);
    QString reason;
    const int failed = child.failures(&reason);
    if (failed < 0)
        return QStringLiteral("the %1 writer failed without reporting its commits").arg(name);
    if (failed > 0)
        return QStringLiteral("the %1 writer: %2 commits failed: %3")
            .arg(name)
            .arg(failed)
            .arg(reason);
    return {};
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
    const QString started = startTogether({{"first", &first}, {"second", &second}});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    for (const auto &[name, child] : {std::pair {"first", &first}, {"second", &second}}) {
        const QString ended = endedWithEveryCommit(QLatin1String(name), *child, ChildRunMs);
        QVERIFY2(ended.isEmpty(), qPrintable(ended));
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
        const QString started = startTogether({{"first", &one}, {"second", &two}});
        QVERIFY2(started.isEmpty(), qPrintable(QStringLiteral("pair %1: ").arg(pair) + started));
        for (const auto &[name, child] : {std::pair {"first", &one}, {"second", &two}}) {
            const QString ended = endedWithEveryCommit(QLatin1String(name), *child, ChildStepMs);
            QVERIFY2(ended.isEmpty(), qPrintable(QStringLiteral("pair %1: ").arg(pair) + ended));
        }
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
