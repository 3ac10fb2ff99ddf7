// Writers killed in the middle of their work: a child process writes the same file over and over
// and is killed with SIGKILL at a random moment, 20 times for each writer, 40 for the settings
// writer (the children are forked by one process that this test starts by running itself with an
// argument). The file is always the old one or the whole new one, and the next save leaves
// nothing else beside a picture, as the next commit does beside the settings store (every other
// kill), and the next start beside a theme file or the store (the other kills).
//
// VY_KILL_SEED=<number> repeats the kill moments of an earlier run (each run prints its seed).

#include "app/startupcleaning.h"
#include "core/settingslock.h"
#include "core/settingswriter.h"
#include "diveview/chartpicture.h"
#include "tests/support/hangbound.h"
#include "themes/colourtheme.h"
#include "themes/themefile.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <qcustomplot.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char WriteServerArgument[] = "--write-server";
constexpr int KillsPerWriter = 20;
// Kill moments are spread over this long after the child's first write, many times the length of
// one write of a theme or the store, and several writes of a picture.
constexpr int LongestKillDelayMs = 60;
constexpr int ReplyTimeoutMs = 60000;
constexpr int SettingsKeys = 200;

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

// A PDF names the second it was made; the rest is the same for the same chart.
QByteArray withoutDate(const QByteArray &bytes)
{
    static const QRegularExpression date(QStringLiteral("/CreationDate \\(D:[^)]*\\)"));
    return QString::fromLatin1(bytes).replace(date, QStringLiteral("/CreationDate ()")).toLatin1();
}

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(withoutDate(bytes), QCryptographicHash::Sha256).toHex();
}

struct Kind
{
    const char *name;
    const char *fileName;
    std::optional<ChartPicture::Format> chart;
};

constexpr Kind Kinds[] = {
    {"pdf", "chart.pdf", ChartPicture::Format::Pdf},
    {"bmp", "chart.bmp", ChartPicture::Format::Bmp},
    {"jpg", "chart.jpg", ChartPicture::Format::Jpg},
    {"png", "chart.png", ChartPicture::Format::Png},
    {"theme", "Deep.thm", std::nullopt},
    {"settings", "store.conf", std::nullopt},
};

const Kind *kindNamed(const QString &name)
{
    for (const Kind &kind : Kinds) {
        if (name == QLatin1String(kind.name))
            return &kind;
    }
    return nullptr;
}

void fillChart(QCustomPlot &plot)
{
    plot.resize(640, 400);
    plot.addGraph();
    plot.graph(0)->setData({0, 60, 300, 900, 1500}, {0, 8, 31.5, 30, 0});
    plot.xAxis->setLabel(QStringLiteral("Time"));
    plot.yAxis->setLabel(QStringLiteral("Depth"));
    plot.rescaleAxes();
    plot.replot();
}

// The child's next line, or what it wrote when it ended or stayed silent.
QByteArray readReply(QProcess &child)
{
    const int bound = HangBound::ms(ReplyTimeoutMs);
    QElapsedTimer waited;
    waited.start();
    while (!child.canReadLine() && child.state() == QProcess::Running && waited.elapsed() < bound) {
        child.waitForReadyRead(100);
    }
    return child.canReadLine() ? child.readLine().trimmed()
                               : QByteArray("<no reply> ") + child.readAll();
}

void setSettings(QSettings &settings)
{
    for (int i = 0; i < SettingsKeys; ++i)
        settings.setValue(QStringLiteral("Settings/Key %1").arg(i),
                          QStringLiteral("new %1").arg(i));
}

// The writer as the program runs it, over `path`; false when a write fails.
std::function<bool()> writerFor(const Kind &kind, const QString &path, QCustomPlot &plot)
{
    if (kind.chart)
        return
            [&plot, path, format = *kind.chart] { return ChartPicture::save(plot, format, path); };
    if (QLatin1String(kind.name) == QLatin1String("theme")) {
        return [path] {
            return ThemeFile::write(path, QStringLiteral("Deep"), BuiltInThemes::colours(1)).ok;
        };
    }
    return [path] {
        // Each commit rewrites the whole store: the new keys go in, then out again, which leaves
        // the old store's keys.
        {
            SettingsWriter writer(path);
            setSettings(writer.settings());
            if (!writer.commit())
                return false;
        }
        SettingsWriter writer(path);
        for (int i = 0; i < SettingsKeys; ++i)
            writer.settings().remove(QStringLiteral("Settings/Key %1").arg(i));
        return writer.commit();
    };
}

// The new file's bytes, made without touching the target.
QByteArray expectedBytes(const Kind &kind, const QString &path, QCustomPlot &plot)
{
    if (kind.chart)
        return ChartPicture::render(plot, *kind.chart);
    if (QLatin1String(kind.name) == QLatin1String("theme"))
        return ThemeFile::line(QStringLiteral("Deep"), BuiltInThemes::colours(1));
    // The same store written elsewhere: the writer's text is the same for the same keys.
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("store.conf"));
    if (!QFile::copy(path, copy))
        return QByteArray();
    {
        QSettings elsewhere(copy, QSettings::IniFormat);
        setSettings(elsewhere);
    }
    return fileBytes(copy);
}

// The child: says "ready <digest of the new file>", then for each "go" on its input forks a
// writer that writes the target again and again until it is killed, and says "pid <number>";
// "reap <number>" waits for that writer's end and says "reaped". Forking the writers from one
// child that has set up the chart spares each of them the start of a process.
int writeServer(const QString &kindName, const QString &path)
{
    const Kind *kind = kindNamed(kindName);
    if (!kind)
        return 2;
    QCustomPlot plot;
    if (kind->chart)
        fillChart(plot);
    const QByteArray expected = expectedBytes(*kind, path, plot);
    if (expected.isEmpty())
        return 3;
    const std::function<bool()> write = writerFor(*kind, path, plot);
    std::printf("ready %s\n", digest(expected).constData());
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "go", 2) == 0) {
            const pid_t server = ::getpid();
            const pid_t writer = ::fork();
            if (writer == 0) {
                // A writer goes with its server, which goes with a test that failed before the
                // writer's own kill: left behind, it would write for ever.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != server)
                    ::_exit(5);
                for (;;) {
                    if (!write())
                        ::_exit(4);
                }
            }
            std::printf("pid %d\n", int(writer));
        } else if (std::strncmp(line, "reap ", 5) == 0) {
            int status = 0;
            ::waitpid(pid_t(std::atoi(line + 5)), &status, 0);
            std::printf("reaped %d\n", WIFSIGNALED(status) ? WTERMSIG(status) : -1);
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

class TestWriterKills : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedWriter_data();
    void killedWriter();

private:
    // The old file of a writer: another chart, another theme, a store of other keys.
    bool writeOldFile(const Kind &kind, const QString &path);
    QRandomGenerator m_random;
};

void TestWriterKills::initTestCase()
{
    bool given = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("VY_KILL_SEED", &given));
    const quint32 used = given ? seed : QRandomGenerator::global()->generate();
    qInfo("kill moments from VY_KILL_SEED=%u", used);
    m_random.seed(used);
}

bool TestWriterKills::writeOldFile(const Kind &kind, const QString &path)
{
    if (kind.chart) {
        QCustomPlot plot;
        fillChart(plot);
        plot.graph(0)->setData({0, 100, 200}, {0, 5, 0});
        plot.rescaleAxes();
        plot.replot();
        return ChartPicture::save(plot, *kind.chart, path);
    }
    if (QLatin1String(kind.name) == QLatin1String("theme"))
        return ThemeFile::write(path, QStringLiteral("Deep"), BuiltInThemes::colours(0)).ok;
    SettingsWriter old(path);
    old.settings().setValue(QStringLiteral("Settings/Old"), QStringLiteral("old"));
    return old.commit();
}

void TestWriterKills::killedWriter_data()
{
    QTest::addColumn<QString>("kind");
    for (const Kind &kind : Kinds)
        QTest::newRow(kind.name) << QString::fromLatin1(kind.name);
}

void TestWriterKills::killedWriter()
{
    QFETCH(QString, kind);
    const Kind &k = *kindNamed(kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QLatin1String(k.fileName));
    QVERIFY(writeOldFile(k, path));
    const QByteArray old = fileBytes(path);

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(),
                 {QLatin1String(WriteServerArgument), kind, path});
    QVERIFY(server.waitForStarted());
    const QByteArray ready = readReply(server);
    QVERIFY2(ready.startsWith("ready "), ready.constData());
    const QByteArray newDigest = ready.mid(6);

    QCustomPlot plot;
    if (k.chart)
        fillChart(plot);
    int oldSeen = 0;
    // A settings writer's kills are followed by a commit or a start in turn, as many of each as
    // another writer's.
    const bool settings = kind == QLatin1String("settings");
    const int kills = settings ? 2 * KillsPerWriter : KillsPerWriter;
    for (int kill = 0; kill < kills; ++kill) {
        // Each round starts from the old file, so a kill may land before the first replacement.
        QVERIFY(putFile(path, old));
        server.write("go\n");
        const QByteArray started = readReply(server);
        QVERIFY2(started.startsWith("pid "), started.constData());
        const qint64 writer = started.mid(4).toLongLong();
        QVERIFY(writer > 0);

        QTest::qSleep(int(m_random.bounded(LongestKillDelayMs)));
        QCOMPARE(::kill(pid_t(writer), SIGKILL), 0);
        server.write("reap " + QByteArray::number(writer) + '\n');
        QCOMPARE(readReply(server), QByteArray("reaped ") + QByteArray::number(SIGKILL));

        const QByteArray now = fileBytes(path);
        const bool isOld = now == old;
        oldSeen += isOld ? 1 : 0;
        QVERIFY2(isOld || digest(now) == newDigest,
                 qPrintable(QStringLiteral("kill %1: a file of %2 bytes, neither old nor new")
                                .arg(kill)
                                .arg(now.size())));

        // The next save of a picture leaves nothing but the file beside it.
        if (k.chart) {
            QVERIFY(ChartPicture::save(plot, *k.chart, path));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                     QStringList {QLatin1String(k.fileName)});
            continue;
        }
        // Every other kill of a settings writer: the next commit leaves nothing but the store
        // beside it, whatever the killed writer had down (its temporary, its private folder with
        // a copy of the store).
        const QDir::Filters all
            = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
        if (settings && kill % 2 == 0) {
            // A kill between the lock's making and its first line leaves a lock that names no
            // process; such a lock counts as left over only once it is old (a live writer fills
            // it at once), so the commit comes a while later.
            const QString lockPath = SettingsLock::fileName(path);
            qint64 lockPid = 0;
            QString lockHost;
            QString lockApplication;
            if (QFileInfo::exists(lockPath)
                && !QLockFile(lockPath).getLockInfo(&lockPid, &lockHost, &lockApplication)) {
                QFile lockFile(lockPath);
                QVERIFY(lockFile.open(QIODevice::ReadWrite));
                QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                             QFileDevice::FileModificationTime));
            }
            SettingsWriter next(path);
            next.settings().setValue(QStringLiteral("Settings/Next"), kill);
            QVERIFY(next.commit(SettingsWriter::Notice::Caller));
            QCOMPARE(QDir(dir.path()).entryList(all), QStringList {QLatin1String(k.fileName)});
            continue;
        }
        // The next start, a minute or more later (the files are made that old), leaves nothing but
        // the file beside a theme file or the store.
        const QDateTime longAgo
            = QDateTime::currentDateTime().addSecs(-2 * StartupCleaning::StaleAfterSeconds);
        for (const QFileInfo &entry : QDir(dir.path()).entryInfoList(all)) {
            if (!entry.isFile() || entry.isSymLink())
                continue; // a writer's private folder: its age does not count
            QFile file(entry.filePath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
        const bool theme = kind == QLatin1String("theme");
        StartupCleaning::removeStaleFiles(
            theme ? QString() : path, dir.path(),
            QDateTime::currentDateTime().addSecs(-StartupCleaning::StaleAfterSeconds));
        QCOMPARE(QDir(dir.path()).entryList(all), QStringList {QLatin1String(k.fileName)});
    }
    server.closeWriteChannel();
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.exitCode(), 0);
    qInfo("%s: the old file after %d of %d kills", k.name, oldSeen, kills);
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], WriteServerArgument) == 0) {
        QApplication app(argc, argv);
        return writeServer(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestWriterKills test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_writerkills.moc"
