// Printing to a PDF file through PdfPrintTarget: the printer paints into a temporary, the finished
// PDF replaces the chosen file, a "full disk" or a link under the name keeps the old file whole
// and reports the failure, the printer gets its file name back, and a printer that does not print
// to a PDF file is left alone.

#include "app/pdfprinttarget.h"
#include "tests/support/filesizelimit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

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

// Files in the folder besides the target: a replacement leaves no temporary behind.
QStringList othersIn(const QString &folder, const QString &target)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QFileInfo(target).fileName());
    return names;
}

} // namespace

class tst_PdfPrint : public QObject
{
    Q_OBJECT

private slots:
    void printReplacesTheFile();
    void fullDiskKeepsTheOldFile();
    void linkUnderTheNameIsRefused();
    void leftAloneWithoutAPdfFile();
    void notCommittedWritesNothing();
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

// A printer without a file name, or printing in its native format, paints where it always did.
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

    QPrinter native(QPrinter::ScreenResolution);
    native.setOutputFormat(QPrinter::NativeFormat);
    if (native.outputFormat() != QPrinter::NativeFormat)
        QSKIP("no platform printing here: a printer cannot be in its native format");
    PdfPrintTarget pdf(&native);
    QVERIFY(!pdf.isRedirected());
    QVERIFY(pdf.commit());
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

QTEST_MAIN(tst_PdfPrint)
#include "tst_pdfprint.moc"
