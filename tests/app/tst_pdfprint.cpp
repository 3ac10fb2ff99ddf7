// Printing to a PDF file through PdfPrintTarget: the printer paints into a temporary beside the
// chosen file, the finished PDF replaces it, a "full disk", a link or a write-protected file under
// the name keeps the old file whole and reports the failure, the printer gets its file name back,
// a printer that does not print to a PDF file is left alone, and a print killed in the middle
// leaves nothing once the next print ran, while a print running in another copy is never
// disturbed. The prints of other processes are made by this test's executable started with an
// argument.

#include "app/pdfprinttarget.h"
#include "core/safefilewriter.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/hangbound.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

const char HoldingPrintArgument[] = "--holding-print";
constexpr int ReplyTimeoutMs = 60000;

const QByteArray OldContent
    = QByteArray("%PDF-1.4 the old report, which must survive\n").repeated(200);

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A page with some text and a figure: a PDF of a few kilobytes with its font.
bool paintPage(QPrinter *printer)
{
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    painter.drawText(QPointF(40, 60), QStringLiteral("Dive 12 - 45 minutes, 31.2 m"));
    painter.drawEllipse(QRectF(40, 100, 200, 120));
    return painter.end();
}

mode_t permissions(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777
                                                                      : mode_t(0);
}

// Files in the folder besides the target: a replacement leaves no temporary behind.
QStringList othersIn(const QString &folder, const QString &target)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QFileInfo(target).fileName());
    return names;
}

QStringList everythingIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

// Another copy of the program printing `path`: it paints, says "painted", and puts the PDF in
// place when told "commit" ("committed" or "failed" follows); it may be killed before.
int holdingPrint(const QString &path)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFileName(path);
    PdfPrintTarget pdf(&printer);
    if (!paintPage(&printer))
        return 1;
    std::printf("painted\n");
    std::fflush(stdout);
    char line[64] = {};
    if (!std::fgets(line, sizeof line, stdin) || std::strncmp(line, "commit", 6) != 0)
        return 2;
    const bool committed = pdf.commit();
    std::printf("%s\n", committed ? "committed" : "failed");
    std::fflush(stdout);
    return committed ? 0 : 3;
}

// The other copy's next line, or what it wrote when it ended or stayed silent.
QByteArray readReply(QProcess &copy)
{
    const int bound = HangBound::ms(ReplyTimeoutMs);
    QElapsedTimer waited;
    waited.start();
    while (!copy.canReadLine() && copy.state() == QProcess::Running && waited.elapsed() < bound) {
        copy.waitForReadyRead(100);
    }
    return copy.canReadLine() ? copy.readLine().trimmed()
                              : QByteArray("<no reply> ") + copy.readAll();
}

// Starts another copy printing `path`, with `temporaryFolder` as its temporary folder.
bool startHoldingPrint(QProcess &copy, const QString &path, const QString &temporaryFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporaryFolder);
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy.start(QCoreApplication::applicationFilePath(),
               {QLatin1String(HoldingPrintArgument), path});
    return copy.waitForStarted() && readReply(copy) == "painted";
}

// A print in this process: painted and committed.
bool printHere(const QString &path, QString *error = nullptr)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFileName(path);
    PdfPrintTarget pdf(&printer);
    const bool printed = paintPage(&printer) && pdf.commit();
    if (error)
        *error = pdf.errorString();
    return printed;
}

} // namespace

class tst_PdfPrint : public QObject
{
    Q_OBJECT

private slots:
    void printReplacesTheFile();
    void fullDiskKeepsTheOldFile();
    void linkUnderTheNameIsRefused();
    void writeProtectedFileIsRefused();
    void leftAloneWithoutAPdfFile();
    void notCommittedWritesNothing();
    void killedPrintLeavesNothing();
    void runningPrintOfAnotherCopyIsKept();
};

void tst_PdfPrint::printReplacesTheFile()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(writeFile(target, OldContent));
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFileName(target);

    PdfPrintTarget pdf(&printer);
    QVERIFY(pdf.isRedirected());
    QCOMPARE(pdf.fileName(), target);
    QVERIFY(printer.outputFileName() != target);
    QVERIFY(paintPage(&printer));
    // Until the commit the old file is as it was.
    QCOMPARE(readFile(target), OldContent);
    QVERIFY2(pdf.commit(), qPrintable(pdf.errorString()));

    QCOMPARE(printer.outputFileName(), target);
    const QByteArray written = readFile(target);
    QVERIFY(written.startsWith("%PDF-"));
    QVERIFY(written.right(32).contains("%%EOF"));
    QVERIFY(written != OldContent);
    QCOMPARE(othersIn(dir.path(), target), QStringList());

    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (!pdfinfo.isEmpty()) {
        QProcess info;
        info.start(pdfinfo, {target});
        QVERIFY(info.waitForFinished(30000));
        QCOMPARE(info.exitCode(), 0);
        const QString output = QString::fromLatin1(info.readAllStandardOutput());
        QVERIFY2(output.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))),
                 qPrintable(output));
    }
}

// Every write past a size fails, as on a full disk: the temporary and the replacement alike. The
// old file stays whole and the failure is reported.
void tst_PdfPrint::fullDiskKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(writeFile(target, OldContent));
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFileName(target);

    bool committed = true;
    QString error;
    {
        const FileSizeLimit limit(1024);
        QVERIFY(limit.isActive());
        PdfPrintTarget pdf(&printer);
        paintPage(&printer);
        committed = pdf.commit();
        error = pdf.errorString();
    }
    QVERIFY(!committed);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(target), OldContent);
    QCOMPARE(printer.outputFileName(), target);
    QCOMPARE(othersIn(dir.path(), target), QStringList());
}

void tst_PdfPrint::linkUnderTheNameIsRefused()
{
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.pdf"));
    QVERIFY(writeFile(elsewhere, OldContent));
    const QString target = dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(QFile::link(elsewhere, target));
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFileName(target);

    PdfPrintTarget pdf(&printer);
    QVERIFY(paintPage(&printer));
    QVERIFY(!pdf.commit());
    QVERIFY(!pdf.errorString().isEmpty());
    QCOMPARE(readFile(elsewhere), OldContent);
    QVERIFY(QFileInfo(target).isSymLink());
}

// A file the user made read-only is refused, also for a process that may write anything (as
// root): nothing is printed into it, and it keeps its bytes and permissions.
void tst_PdfPrint::writeProtectedFileIsRefused()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(writeFile(target, OldContent));
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFileName(target);

    PdfPrintTarget pdf(&printer);
    QVERIFY(pdf.isRedirected());
    QVERIFY(printer.outputFileName() != target);
    QVERIFY(paintPage(&printer));
    QVERIFY(!pdf.commit());
    QCOMPARE(pdf.errorString(),
             SafeFileWriter::refusedText(target, SafeFileWriter::Refusal::WriteProtected));
    QCOMPARE(printer.outputFileName(), target);
    QCOMPARE(permissions(target), mode_t(0444));
    QCOMPARE(readFile(target), OldContent);
    QCOMPARE(othersIn(dir.path(), target), QStringList());
}

// A printer without a file name paints where it always did. (One printing in the platform's
// native format cannot be made without a print system, which a test machine need not have.)
void tst_PdfPrint::leftAloneWithoutAPdfFile()
{
    QPrinter pdfWithoutFile(QPrinter::ScreenResolution);
    pdfWithoutFile.setOutputFormat(QPrinter::PdfFormat);
    {
        PdfPrintTarget pdf(&pdfWithoutFile);
        QVERIFY(!pdf.isRedirected());
        QVERIFY(pdf.commit());
    }
    QVERIFY(pdfWithoutFile.outputFileName().isEmpty());
    QCOMPARE(pdfWithoutFile.outputFormat(), QPrinter::PdfFormat);

    PdfPrintTarget none(nullptr);
    QVERIFY(!none.isRedirected());
    QVERIFY(none.commit());
}

// A print that is given up (no commit) leaves the old file and gives the printer its name back.
void tst_PdfPrint::notCommittedWritesNothing()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(writeFile(target, OldContent));
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFileName(target);
    QString temporary;
    {
        PdfPrintTarget pdf(&printer);
        temporary = printer.outputFileName();
        QVERIFY(paintPage(&printer));
        QVERIFY(QFileInfo::exists(temporary));
    }
    QCOMPARE(printer.outputFileName(), target);
    QCOMPARE(readFile(target), OldContent);
    QVERIFY(!QFileInfo::exists(temporary));
}

// Another copy killed while it prints leaves its temporary beside the file (and nothing in its
// temporary folder); the next print of the file removes it and leaves only the new file.
void tst_PdfPrint::killedPrintLeavesNothing()
{
    QTemporaryDir dir;
    QTemporaryDir spool;
    const QString target = dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(writeFile(target, OldContent));
    QProcess copy;
    QVERIFY(startHoldingPrint(copy, target, spool.path()));
    copy.kill();
    QVERIFY(copy.waitForFinished());
    QCOMPARE(copy.exitStatus(), QProcess::CrashExit);
    QCOMPARE(readFile(target), OldContent);
    QCOMPARE(everythingIn(spool.path()), QStringList());

    QString error;
    QVERIFY2(printHere(target, &error), qPrintable(error));
    QVERIFY(readFile(target).startsWith("%PDF-"));
    QCOMPARE(othersIn(dir.path(), target), QStringList());
    QCOMPARE(everythingIn(spool.path()), QStringList());
}

// A copy that prints the same file meanwhile keeps its temporary through this print and then puts
// its own PDF in place.
void tst_PdfPrint::runningPrintOfAnotherCopyIsKept()
{
    QTemporaryDir dir;
    QTemporaryDir spool;
    const QString target = dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(writeFile(target, OldContent));
    QProcess copy;
    QVERIFY(startHoldingPrint(copy, target, spool.path()));
    const QStringList held = othersIn(dir.path(), target);
    QCOMPARE(held.size(), 1);
    const QFileInfo heldFile(QDir(dir.path()).filePath(held.constFirst()));
    const QByteArray heldBytes = readFile(heldFile.filePath());
    QVERIFY(heldBytes.startsWith("%PDF-"));

    QString error;
    QVERIFY2(printHere(target, &error), qPrintable(error));
    QCOMPARE(othersIn(dir.path(), target), held);
    copy.write("commit\n");
    QCOMPARE(readReply(copy), QByteArray("committed"));
    QVERIFY(copy.waitForFinished());
    QCOMPARE(copy.exitCode(), 0);
    QCOMPARE(readFile(target), heldBytes);
    QCOMPARE(othersIn(dir.path(), target), QStringList());
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], HoldingPrintArgument) == 0) {
        QApplication app(argc, argv);
        return holdingPrint(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_PdfPrint test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pdfprint.moc"
