// Every file writer of the program outside the downloads, under the same faults: a full disk and a
// failing device each leave the old file byte-identical, leave nothing beside it and are reported
// as failures; a good write leaves a complete new file; a link under the target's name is refused
// with its message and what it points to is left alone; a file the user made read-only is refused
// with its message and keeps its bytes and permissions, whoever runs the program (root too).

#include "app/settingsstore.h"
#include "auxtabs/tabcontrollerlogging.h"
#include "core/safefilewriter.h"
#include "core/settingswriter.h"
#include "core/staletemporaries.h"
#include "diveview/chartpicture.h"
#include "logmodel/controllerlogcsv.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/failingwrites/failingwrites.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/forkedchild.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "themes/colourtheme.h"
#include "themes/themefile.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <qcustomplot.h>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Fault { None, FullDisk, FailingDevice };

const QString EditedSite = QStringLiteral("North Wall");
// A size every writer's new file passes, so a full disk cuts each one short.
constexpr rlim_t FullDiskBytes = 100;
constexpr int ChartWidth = 640;
constexpr int ChartHeight = 400;
constexpr int SettingsKeys = 300;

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

mode_t permissions(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777
                                                                      : mode_t(0);
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

// A PDF names the second it was made; the rest is the same for the same chart.
QByteArray withoutDate(QByteArray pdf)
{
    static const QRegularExpression date(QStringLiteral("/CreationDate \\(D:[^)]*\\)"));
    return QString::fromLatin1(pdf).replace(date, QStringLiteral("/CreationDate ()")).toLatin1();
}

bool loadsWithEdit(const QString &path)
{
    VyLog log;
    return log.loadFile(path) == VyLog::LoadOk && log.information().diveSite() == EditedSite;
}

// One writer as the program runs it, over files in a folder it was given.
struct Writer
{
    QString target; // the file it replaces
    QByteArray oldBytes; // what stood there before
    std::function<bool(QString *message)> write; // false and the message when it reports failure
    std::function<bool(const QByteArray &bytes)> isCompleteNewFile;
    std::shared_ptr<void> keep; // what the writer works on (log, chart, tab, store)
};

struct LogScene
{
    QSharedPointer<VyLog> log;
    QString source;
};

// A log of one dive in the folder, loaded and edited. A record file with `binary`; with
// `controllerLog` it carries a controller's logging memory.
std::shared_ptr<LogScene> editedLog(const QString &folder, bool binary, bool controllerLog)
{
    auto scene = std::make_shared<LogScene>();
    scene->source = QDir(folder).filePath(QStringLiteral("dive.ccl"));
    RecordFixtureBuilder file = DiveLogBuilder::shortDive().recordFile();
    if (controllerLog) {
        QByteArray area(0x3800, char(0xFF));
        area.replace(0, 16, QByteArray::fromHex("680010000000000007050318090A0000"));
        file.addCatalogueBlock(0xB2, 13, area);
    }
    if (!(binary ? file.writeBinary(scene->source) : file.writeText(scene->source)))
        return nullptr;
    scene->log = QSharedPointer<VyLog>::create();
    if (scene->log->loadFile(scene->source) != VyLog::LoadOk)
        return nullptr;
    scene->log->information().setDiveSite(EditedSite);
    return scene;
}

Writer logSave(const QString &folder, bool binary, bool anonymous)
{
    const auto scene = editedLog(folder, binary, false);
    if (!scene)
        return {};
    Writer w;
    w.keep = scene;
    w.target = anonymous ? VyLog::anonymousFileName(scene->source) : scene->source;
    w.oldBytes = anonymous ? QByteArray("an earlier anonymised copy\n") : fileBytes(w.target);
    w.write = [scene, anonymous](QString *message) {
        const bool saved = scene->log->saveFile(anonymous);
        *message = scene->log->errorText();
        return saved;
    };
    w.isCompleteNewFile = [target = w.target](const QByteArray &) { return loadsWithEdit(target); };
    return w;
}

Writer uddfExport(const QString &folder)
{
    const auto scene = editedLog(folder, false, false);
    if (!scene)
        return {};
    Writer w;
    w.keep = scene;
    w.target = UddfWriter::fileNameFor(scene->source);
    w.oldBytes = "<uddf>an earlier export</uddf>\n";
    w.write = [scene](QString *message) {
        const bool written = scene->log->exportUddf(false) == VyLog::UddfWritten;
        *message = scene->log->errorText();
        return written;
    };
    w.isCompleteNewFile = [](const QByteArray &bytes) {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd())
            xml.readNext();
        return !xml.hasError() && bytes.contains(EditedSite.toUtf8());
    };
    return w;
}

Writer controllerCsv(const QString &folder)
{
    const auto scene = editedLog(folder, false, true);
    if (!scene)
        return {};
    Writer w;
    w.keep = scene;
    w.target = ControllerLogCsv::fileName(scene->source);
    w.oldBytes = "an earlier export\n";
    w.write = [scene](QString *message) {
        const bool written = scene->log->exportControllerLogs();
        *message = scene->log->errorText();
        return written;
    };
    const QByteArray expected
        = ControllerLogCsv::text(scene->log->memoryImage(), scene->log->loggingFormat()).toUtf8();
    w.isCompleteNewFile = [expected](const QByteArray &bytes) { return bytes == expected; };
    return w;
}

struct ExtractScene
{
    std::shared_ptr<LogScene> log;
    std::unique_ptr<tabControllerLogging> tab;
};

// The controller logging tab's own export, answered as a user does: yes to the overwrite
// question, then OK.
Writer controllerExtract(const QString &folder)
{
    auto scene = std::make_shared<ExtractScene>();
    scene->log = editedLog(folder, false, true);
    if (!scene->log)
        return {};
    scene->tab = std::make_unique<tabControllerLogging>();
    scene->tab->setLog(scene->log->log);
    scene->tab->refreshRecords();
    Writer w;
    w.keep = scene;
    w.target = scene->tab->csvFileName();
    w.oldBytes = "an earlier extract\n";
    w.write = [scene, target = w.target](QString *message) {
        ModalResponder responder;
        if (SafeFileWriter::isReplaceable(target) && QFileInfo::exists(target))
            responder.clickButton(QStringLiteral("yesBtn"));
        responder.clickButton(QStringLiteral("okBtn"));
        scene->tab->findChild<QPushButton *>(QStringLiteral("decodeExportToCSV"))->click();
        if (!responder.allStepsDone() || responder.seen().isEmpty()) {
            *message = QStringLiteral("<the dialogs were not as expected>");
            return false;
        }
        *message = responder.seen().last().labels.join(QLatin1Char('\n'));
        return message->contains(QLatin1String("Saved Ok"));
    };
    int rows = 0;
    for (const char *name : {"c1Logging", "c2Logging"})
        rows += scene->tab->findChild<QTreeWidget *>(QLatin1String(name))->topLevelItemCount();
    // Per controller a title and a header line, then a line per row, each ended.
    w.isCompleteNewFile = [rows](const QByteArray &bytes) {
        return rows > 0 && bytes.startsWith("Controller 1\n") && bytes.endsWith('\n')
            && bytes.count('\n') == 4 + rows;
    };
    return w;
}

Writer chartPicture(const QString &folder, ChartPicture::Format format, const QString &suffix)
{
    auto plot = std::make_shared<QCustomPlot>();
    plot->resize(ChartWidth, ChartHeight);
    plot->addGraph();
    plot->graph(0)->setData({0, 60, 120, 600}, {0, 12, 30, 0});
    plot->xAxis->setLabel(QStringLiteral("Time"));
    plot->yAxis->setLabel(QStringLiteral("Depth"));
    plot->rescaleAxes();
    plot->replot();
    Writer w;
    w.keep = plot;
    w.target = QDir(folder).filePath(QStringLiteral("chart.") + suffix);
    w.oldBytes = "an earlier picture";
    w.write = [plot, format, target = w.target](QString *message) {
        return ChartPicture::save(*plot, format, target, message);
    };
    const bool pdf = format == ChartPicture::Format::Pdf;
    const QByteArray expected = ChartPicture::render(*plot, format);
    w.isCompleteNewFile = [expected, pdf](const QByteArray &bytes) {
        return !expected.isEmpty()
            && (pdf ? withoutDate(bytes) == withoutDate(expected) : bytes == expected);
    };
    return w;
}

Writer themeFile(const QString &folder)
{
    Writer w;
    w.target = QDir(folder).filePath(QStringLiteral("Deep.thm"));
    w.oldBytes = ThemeFile::line(QStringLiteral("Deep"), BuiltInThemes::colours(0));
    w.write = [target = w.target](QString *message) {
        const ThemeFile::WriteResult result
            = ThemeFile::write(target, QStringLiteral("Deep"), BuiltInThemes::colours(1));
        *message = result.error;
        return result.ok;
    };
    w.isCompleteNewFile = [](const QByteArray &bytes) {
        return bytes == ThemeFile::line(QStringLiteral("Deep"), BuiltInThemes::colours(1));
    };
    return w;
}

// A store of some keys on disk, and many more set through its writer for the next commit.
Writer settingsStore(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("store.conf"));
    {
        QSettings earlier(path, QSettings::IniFormat);
        for (int i = 0; i < SettingsKeys / 10; ++i)
            earlier.setValue(QStringLiteral("Settings/Earlier %1").arg(i), i);
    }
    auto settings = std::make_shared<SettingsWriter>(path);
    for (int i = 0; i < SettingsKeys; ++i)
        settings->settings().setValue(QStringLiteral("Settings/Key %1").arg(i),
                                      QStringLiteral("value %1").arg(i));
    Writer w;
    w.keep = settings;
    w.target = path;
    w.oldBytes = fileBytes(path);
    w.write = [settings](QString *message) {
        const bool whole = settings->commit(SettingsWriter::Notice::Caller);
        *message = whole
            ? QString()
            : SettingsStore::failureText(settings->fileName(), settings->errorString());
        return whole;
    };
    // Read back by a store of its own (a copy elsewhere, so nothing is shared with the store
    // that wrote it).
    w.isCompleteNewFile = [](const QByteArray &bytes) {
        QTemporaryDir elsewhere;
        const QString copy = elsewhere.filePath(QStringLiteral("store.conf"));
        if (!putFile(copy, bytes))
            return false;
        const QSettings read(copy, QSettings::IniFormat);
        return read.allKeys().size() == SettingsKeys + SettingsKeys / 10
            && read.value(QStringLiteral("Settings/Key %1").arg(SettingsKeys - 1)).toString()
            == QStringLiteral("value %1").arg(SettingsKeys - 1);
    };
    return w;
}

struct WriterKind
{
    const char *name;
    std::function<Writer(const QString &folder)> make;
    bool writesItsSource; // the target is the file the writer reads
    bool linkRefused; // a link under the target's name is refused
};

const std::vector<WriterKind> &writerKinds()
{
    static const std::vector<WriterKind> kinds = {
        {"log save, text", [](const QString &f) { return logSave(f, false, false); }, true, true},
        {"log save, record file", [](const QString &f) { return logSave(f, true, false); }, true,
         true},
        {"anonymised save, text", [](const QString &f) { return logSave(f, false, true); }, false,
         true},
        {"anonymised save, record file", [](const QString &f) { return logSave(f, true, true); },
         false, true},
        {"UDDF export", uddfExport, false, true},
        {"controller CSV", controllerCsv, false, true},
        {"controller extract", controllerExtract, false, true},
        {"chart PDF",
         [](const QString &f) { return chartPicture(f, ChartPicture::Format::Pdf, "pdf"); }, false,
         true},
        {"chart BMP",
         [](const QString &f) { return chartPicture(f, ChartPicture::Format::Bmp, "bmp"); }, false,
         true},
        {"chart JPG",
         [](const QString &f) { return chartPicture(f, ChartPicture::Format::Jpg, "jpg"); }, false,
         true},
        {"chart PNG",
         [](const QString &f) { return chartPicture(f, ChartPicture::Format::Png, "png"); }, false,
         true},
        {"theme file", themeFile, false, true},
        // The store follows a link as the toolkit's settings always have.
        {"settings", settingsStore, false, false},
    };
    return kinds;
}

} // namespace

class TestFileWriters : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void faults_data();
    void faults();
    void linksRefused_data();
    void linksRefused();
    void writeProtectedRefused_data();
    void writeProtectedRefused();
    void settingsWriterKeepsAWriteProtectedStore();
    void settingsWriterKeepsAStoreThatIsNoFile();
    void anotherUsersLeftoversStay();

private:
    // The writer of the row, over files in a new folder, with its old target in place.
    bool prepare(const QString &kind, Writer &writer);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileWriters::init()
{
    QSettings().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

bool TestFileWriters::prepare(const QString &kind, Writer &writer)
{
    for (const WriterKind &k : writerKinds()) {
        if (kind == QLatin1String(k.name)) {
            writer = k.make(m_dir->path());
            break;
        }
    }
    if (!writer.write)
        return false;
    return QFileInfo::exists(writer.target) || putFile(writer.target, writer.oldBytes);
}

void TestFileWriters::faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("fault");
    const struct
    {
        const char *name;
        Fault fault;
    } faults[] = {{"written", Fault::None},
                  {"full disk", Fault::FullDisk},
                  {"failing device", Fault::FailingDevice}};
    for (const WriterKind &kind : writerKinds()) {
        for (const auto &f : faults) {
            QTest::addRow("%s, %s", kind.name, f.name)
                << QString::fromLatin1(kind.name) << int(f.fault);
        }
    }
}

void TestFileWriters::faults()
{
    QFETCH(QString, kind);
    QFETCH(int, fault);
    Writer writer;
    QVERIFY(prepare(kind, writer));
    const QByteArray old = fileBytes(writer.target);
    const QStringList before = entries(m_dir->path());

    QString message;
    bool reported = false;
    switch (Fault(fault)) {
    case Fault::None:
        reported = writer.write(&message);
        break;
    case Fault::FullDisk: {
        FileSizeLimit limit(FullDiskBytes);
        QVERIFY(limit.isActive());
        reported = writer.write(&message);
        break;
    }
    case Fault::FailingDevice: {
        FailingWrites failing(m_dir->path());
        QVERIFY(failing.isActive());
        reported = writer.write(&message);
        QVERIFY(FailingWrites::failedWrites() > 0);
        break;
    }
    }

    // Nothing is left beside the target, whatever happened.
    QCOMPARE(entries(m_dir->path()), before);
    const QByteArray now = fileBytes(writer.target);
    if (Fault(fault) == Fault::None) {
        QVERIFY2(reported, qPrintable(message));
        QVERIFY(now != old);
        QVERIFY(writer.isCompleteNewFile(now));
    } else {
        QVERIFY(!reported);
        QVERIFY(!message.isEmpty());
        QCOMPARE(now, old);
    }
}

void TestFileWriters::linksRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("dangling");
    for (const WriterKind &kind : writerKinds()) {
        if (!kind.linkRefused)
            continue;
        QTest::addRow("%s, link to a file elsewhere", kind.name)
            << QString::fromLatin1(kind.name) << false;
        // A writer that reads its target first finds nothing behind a dangling link.
        if (!kind.writesItsSource) {
            QTest::addRow("%s, dangling link", kind.name) << QString::fromLatin1(kind.name) << true;
        }
    }
}

void TestFileWriters::linksRefused()
{
    QFETCH(QString, kind);
    QFETCH(bool, dangling);
    Writer writer;
    QVERIFY(prepare(kind, writer));
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    const QByteArray victimBytes = fileBytes(writer.target);
    if (dangling)
        QVERIFY(QFile::remove(writer.target));
    else
        QVERIFY(QFile::rename(writer.target, victim));
    QVERIFY(QFile::link(victim, writer.target));
    const QStringList before = entries(m_dir->path());

    QString message;
    QVERIFY(!writer.write(&message));
    QVERIFY2(message.contains(SafeFileWriter::refusedText(writer.target)), qPrintable(message));
    QCOMPARE(entries(m_dir->path()), before);
    QCOMPARE(SafeFileWriter::targetKind(writer.target), SafeFileWriter::TargetKind::NotRegular);
    if (dangling)
        QVERIFY(!QFileInfo::exists(victim));
    else
        QCOMPARE(fileBytes(victim), victimBytes);
}

void TestFileWriters::writeProtectedRefused_data()
{
    QTest::addColumn<QString>("kind");
    for (const WriterKind &kind : writerKinds()) {
        // The window's own sync of its settings at close is the toolkit's; the program's
        // settings writes are tried below.
        if (QLatin1String(kind.name) != QLatin1String("settings"))
            QTest::newRow(kind.name) << QString::fromLatin1(kind.name);
    }
}

void TestFileWriters::writeProtectedRefused()
{
    QFETCH(QString, kind);
    Writer writer;
    QVERIFY(prepare(kind, writer));
    const QByteArray old = fileBytes(writer.target);
    QVERIFY(::chmod(QFile::encodeName(writer.target).constData(), 0444) == 0);
    const QStringList before = entries(m_dir->path());

    QString message;
    QVERIFY(!writer.write(&message));
    const QString refusal
        = SafeFileWriter::refusedText(writer.target, SafeFileWriter::Refusal::WriteProtected);
    QVERIFY2(message.contains(refusal), qPrintable(message));
    QCOMPARE(permissions(writer.target), mode_t(0444));
    QCOMPARE(fileBytes(writer.target), old);
    QCOMPARE(entries(m_dir->path()), before);
}

// The program's settings writes: a store the user made read-only is kept as it is.
void TestFileWriters::settingsWriterKeepsAWriteProtectedStore()
{
    const QString path = m_dir->filePath(QStringLiteral("store.conf"));
    {
        SettingsWriter earlier(path);
        earlier.settings().setValue(QStringLiteral("Settings/Earlier"), 1);
        QVERIFY(earlier.commit(SettingsWriter::Notice::Caller));
    }
    const QByteArray old = fileBytes(path);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    const QStringList before = entries(m_dir->path());
    {
        SettingsWriter writer(path);
        writer.settings().setValue(QStringLiteral("Settings/Later"), 2);
        QVERIFY(!writer.commit(SettingsWriter::Notice::Caller));
    }
    QCOMPARE(permissions(path), mode_t(0444));
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(entries(m_dir->path()), before);
}

// A folder where the store should be: the commit is refused in whole sentences, and the folder
// stays as it is.
void TestFileWriters::settingsWriterKeepsAStoreThatIsNoFile()
{
    const QString path = m_dir->filePath(QStringLiteral("store.conf"));
    QVERIFY(QDir().mkdir(path));
    SettingsWriter writer(path);
    writer.settings().setValue(QStringLiteral("Settings/Later"), 2);
    QVERIFY(!writer.commit(SettingsWriter::Notice::Caller));
    QCOMPARE(writer.errorString(),
             path
                 + QStringLiteral(" is a link or a special file, not a regular file: it was not "
                                  "replaced. It was left as it is."));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("store.conf")});
}

// Another user (the test, run as root, forks a process that becomes nobody) starts the program and
// writes in a folder both may write, beside the store: what root's killed writers left there (a
// temporary only root may open, a private folder with a copy of the store) is not the other
// user's to remove, neither at the start nor at a write. Root's next commit removes it.
void TestFileWriters::anotherUsersLeftoversStay()
{
    if (::geteuid() != 0)
        QSKIP("only root can run a process as another user");
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777) == 0);
    const QString store = m_dir->filePath(QStringLiteral("VyLumiVane.conf"));
    QVERIFY(putFile(store, "[Settings]\nA=1\n"));
    const QString storeName = QFileInfo(store).fileName();
    const QString temporary = m_dir->filePath(StaleTemporaries::newTemporaryName(storeName));
    QVERIFY(putFile(temporary, "[Settings]\nA="));
    QVERIFY(::chmod(QFile::encodeName(temporary).constData(), 0600) == 0);
    const QString privateFolder = m_dir->filePath(StaleTemporaries::newTemporaryName(storeName));
    QVERIFY(QDir().mkdir(privateFolder));
    QVERIFY(
        putFile(QDir(privateFolder).filePath(QStringLiteral("store.conf")), "[Settings]\nA=1\n"));
    QVERIFY(::chmod(QFile::encodeName(privateFolder).constData(), 0700) == 0);
    const QStringList rootsLeftovers = entries(m_dir->path());

    const QString othersFile = m_dir->filePath(QStringLiteral("nobody.txt"));
    ForkedChild nobody(
        [&store, &othersFile](ForkedChild &child) {
            SettingsStore::removeStaleFiles(store);
            QString error;
            const bool written = SafeFileWriter::writeFile(othersFile, "nobody's", &error);
            child.say(written ? QByteArray("written") : error.toUtf8());
            return 0;
        },
        ForkedChild::Nobody);
    QCOMPARE(nobody.readLine(), QByteArray("written"));
    QCOMPARE(nobody.wait(), 0);
    QStringList expected = rootsLeftovers + QStringList {QStringLiteral("nobody.txt")};
    expected.sort();
    QStringList left = entries(m_dir->path());
    left.sort();
    QCOMPARE(left, expected);

    SettingsWriter root(store);
    root.settings().setValue(QStringLiteral("Settings/B"), 2);
    QVERIFY(root.commit(SettingsWriter::Notice::Caller));
    left = entries(m_dir->path());
    left.sort();
    QCOMPARE(left, QStringList({QStringLiteral("VyLumiVane.conf"), QStringLiteral("nobody.txt")}));
}

QTEST_MAIN(TestFileWriters)
#include "tst_filewriters.moc"
