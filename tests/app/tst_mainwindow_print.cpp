// Printing from the main window: the data report's HTML (values escaped, line breaks kept), the
// log-book report in the tree's order, the three print commands with their page set-up, pages
// that an independent PDF reader renders, and no save prompt before printing.

#include "app/logdocument.h"
#include "app/mainwindow.h"
#include "core/displayoptions.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/guitest/legibility.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "ui_mainwindow.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QTreeWidget>

namespace {

// Renders every page of a PDF with pdftoppm; the page images in order, or none when the tool is
// missing or fails.
QList<QImage> renderPdf(const QString &pdf, const QString &prefix)
{
    // pdftoppm writes one PNG per page, named after the prefix with a dash and the page number, at
    // 50 dots per inch. If the tool is missing or exits with a non-zero code, the result is an
    // empty list, the same as a PDF with no pages.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty() || QProcess::execute(pdftoppm, {"-png", "-r", "50", pdf, prefix}) != 0)
        return {};
    QList<QImage> pages;
    const QFileInfo info(prefix);
    // The pages are gathered by matching "prefix-*.png" in the prefix's folder, sorted by name.
    // Callers look only at the first page.
    const QStringList files
        = QDir(info.absolutePath())
              .entryList({info.fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        pages << QImage(info.absolutePath() + QLatin1Char('/') + file);
    return pages;
}

// Share of pixels that are not white: a page with print on it has some.
double inkShare(const QImage &page)
{
    // Converting to RGB32 lets each scan line be read as QRgb values, whatever format the PNG
    // decoded to.
    const QImage image = page.convertToFormat(QImage::Format_RGB32);
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(line[x]) < 200;
    }
    // Example: a 413 by 585 page with 500 dark pixels gives 500 / 241605, about 0.0021. That is
    // just above the 0.002 that printCommands requires.
    return double(ink) / (double(image.width()) * image.height());
}

// Fixed values whose formatting the report tests check. 1013.26 should show as 1013.3 and 21.46 as
// 21.5. The location, dive site and notes carry HTML characters and a line break, so escaping and
// line-break handling can be seen.
void setKnownSummary(VyLogInformation &info)
{
    info.m_atmosphericPressure = 1013.26;
    info.m_airTemperature = 21.46;
    info.m_diveTimeText = QStringLiteral("0:10:00");
    info.m_absorbentType = 1;
    info.m_maxDepth = 30.04;
    info.m_surfaceIntervalText = QStringLiteral("1:30");
    // A zero switched-on time is expected as an empty cell in the report. The 125 and 61 are
    // expected as 2:05 and 1:01 in hh:mm.
    info.m_totalTimeSwitchedOn = 0;
    info.m_totalDiveTime = 125;
    info.m_elapsedOnTime = 61;
    info.m_peakCns = 12.4;
    info.m_peakOtu = 30.6;
    info.m_peakSetpoint = 1.3;
    info.setLocation(QStringLiteral("Reef <b>&</b>"));
    info.setDiveSite(QStringLiteral("North \"Wall\""));
    info.setNotes(QStringLiteral("First line\nSecond <i>line</i>"));
}

} // namespace

// Each slot builds its own MainWindow. Only m_dir is shared, and each test writes its fixture
// under a different file name so no test reopens another's log.
class tst_MainWindowPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dataReportHtml();
    void dataReportImperial();
    void dataReportKeepsValuesApart();
    void noReportWithoutLog();
    void logBookReportFollowsTheTree();
    void printCommands_data();
    void printCommands();
    void printingDoesNotPrompt();
    void printDialogListsReadable();
    void pdfOnAFullDiskKeepsTheOldFile_data();
    void pdfOnAFullDiskKeepsTheOldFile();

private:
    // Writes the short-dive fixture to path, opens it through autoOpenFile, and waits until that
    // very file is loaded and valid.
    void openAndWait(MainWindow &window, const QString &path);
    // Lives for the whole run, so the files written into it outlast each test's window.
    QTemporaryDir m_dir;
};

void tst_MainWindowPrint::initTestCase()
{
    // ProgramLook::apply returns an empty string when it succeeds; otherwise its message becomes
    // the failure text.
    const QString dressed = ProgramLook::apply();
    QVERIFY2(dressed.isEmpty(), qPrintable(dressed));
}

void tst_MainWindowPrint::init()
{
    // Stored settings are wiped before each test so a page set-up or option saved by an earlier
    // test cannot change what this one sees. SI units match the metres and Celsius in the expected
    // strings.
    QSettings().clear();
    DisplayOptions::instance().setUnitsSI(true);
}

void tst_MainWindowPrint::cleanup()
{
    // Reset after the test as well, because dataReportImperial switches the shared DisplayOptions
    // instance to imperial units.
    DisplayOptions::instance().setUnitsSI(true);
}

void tst_MainWindowPrint::openAndWait(MainWindow &window, const QString &path)
{
    QVERIFY(DiveLogBuilder::shortDive().writeText(path));
    window.autoOpenFile(path);
    // Loading finishes asynchronously, hence the retrying check with a ten-second limit. The
    // file-name test makes sure the log shown is the one just written.
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->log()
                                 && window.m_document->log()->fileName() == path,
                             10000);
    QVERIFY(window.m_document->isValid());
}

void tst_MainWindowPrint::dataReportHtml()
{
    MainWindow window;
    openAndWait(window, m_dir.filePath(QStringLiteral("report.ccl")));
    VyLog &log = *window.m_document->log();
    setKnownSummary(log.information());
    // The heading is escaped the same way the report escapes it, so the comparison holds whatever
    // the session text says.
    const QString heading = window.sessionInfoText(true).toHtmlEscaped();
    QVERIFY(!heading.isEmpty());
    // A cell pair is a bold label followed by its value. row puts two pairs side by side in one
    // table row, and infoRow puts a single pair.
    const QString cell = QStringLiteral("<td style=\"padding-right: 10px\"><b>%1</b></td><td "
                                        "style=\"padding-right: 20px\">%2</td>");
    const auto row = [&cell](const QString &a, const QString &b, const QString &c,
                             const QString &d) {
        return QStringLiteral("<tr>") + cell.arg(a, b) + cell.arg(c, d) + QStringLiteral("</tr>");
    };
    const auto infoRow = [&cell](const QString &a, const QString &b) {
        return QStringLiteral("<tr>") + cell.arg(a, b) + QStringLiteral("</tr>");
    };
    // The fixture's display has no option code of its own: no conservatism or gradient factors.
    const QString expected = QStringLiteral("<h3>") + heading + QStringLiteral("</h3><br>")
        + "<table><tr><th style=\"text-align:left;\"colspan=\"2\"><h3>Summary</h3></th></tr>"
        + row("Date", "5 March 2024", "Atm. Pressure", "1013.3 (mBar)")
        + row("Time", "9:02:00", "Atm. Temperature", "21.5 (\u00b0C)") + "<tr></tr>"
        + row("Dive Time", "0:10:00", "Absorbent Type", "SODASORB 6-12")
        + row("Max Depth", "30.0 (m)", "", "") + row("Dive Number", "101", "", "")
        + infoRow("Surface Interval", "1:30") + "<tr></tr>"
        + row("Total Time Switched On", "", "Peak CNS", "12 (%)")
        + row("Total Dive Time", "2:05 (hh:mm)", "Peak OTU", "31 (%)")
        + row("Elapsed On Time", "1:01 (hh:mm)", "Peak Setpoint", "1.3 (bar)") + "</table><br>"
        + "<table><tr><th style=\"text-align:left;\"colspan=\"2\"><h3>Information</h3></th></tr>"
        + infoRow("Location", "Reef &lt;b&gt;&amp;&lt;/b&gt;")
        + infoRow("Dive Site", "North &quot;Wall&quot;") + infoRow("Visibility", "")
        + infoRow("Partner", "") + infoRow("Dive Boat", "") + infoRow("Dive Number", "")
        + infoRow("Lat / Long", log.information().latLongText().toHtmlEscaped())
        + infoRow("Weather", log.information().weatherText())
        + infoRow("Wind Direction", log.information().windDirectionText())
        + infoRow("Wind Speed", log.information().windSpeedText())
        + infoRow("Sea State", log.information().seaStateText())
        + infoRow("Dive Type", log.information().diveTypeText()) + "</table>"
        + "<table><tr><th style=\"text-align:left;\"colspan=\"1\"><h3>Notes</h3></th></tr>"
        + "<tr>\n<td>First line<br>Second &lt;i&gt;line&lt;/i&gt;</td>\n</tr></table>";
    // The report is compared whole, so any change in order, padding, rounding or escaping fails
    // here. Peak CNS 12.4 and OTU 30.6 are expected as the whole numbers 12 and 31, and the notes'
    // newline as a br tag placed after the escaping.
    const QString html = window.dataReportHtml();
    QCOMPARE(html, expected);
}

void tst_MainWindowPrint::dataReportImperial()
{
    MainWindow window;
    openAndWait(window, m_dir.filePath(QStringLiteral("imperial.ccl")));
    setKnownSummary(window.m_document->log()->information());
    // Units are switched only after the summary is set. The same stored metric values are
    // therefore expected converted when the HTML is built.
    DisplayOptions::instance().setUnitsSI(false);
    const QString html = window.dataReportHtml();
    // 21.46 degrees Celsius is 70.6 degrees Fahrenheit; 30.04 m as feet and inches.
    const QString value = QStringLiteral("</td><td style=\"padding-right: 20px\">");
    QVERIFY2(html.contains("<b>Atm. Temperature</b>" + value + "70.6 (\u00b0F)</td>"),
             qPrintable(html));
    // The inch mark after the depth is expected escaped as &quot;, like any other value.
    QVERIFY2(html.contains("<b>Max Depth</b>" + value + "97' 10&quot;</td>"), qPrintable(html));
}

namespace {

// Where the text of a cell of the report's first table ends, and where it starts.
struct CellText
{
    // Horizontal positions in document coordinates. They mean something only when empty is false.
    qreal left = 0;
    qreal right = 0;
    bool empty = true;
};

CellText cellText(QTextDocument &document, const QTextTableCell &cell)
{
    CellText text;
    // Only the cell's first block and its first line are measured, so wrapped text is judged by
    // its first line.
    const QTextBlock block = cell.firstCursorPosition().block();
    const QTextLayout *layout = block.layout();
    if (block.text().isEmpty() || !layout || layout->lineCount() == 0)
        return text;
    // The block's bounding rectangle places the block in the document. line.x() adds the offset
    // inside the block, and naturalTextWidth gives where the glyphs actually end rather than the
    // cell's edge.
    const QRectF box = document.documentLayout()->blockBoundingRect(block);
    const QTextLine line = layout->lineAt(0);
    text.left = box.left() + line.x();
    text.right = text.left + line.naturalTextWidth();
    text.empty = false;
    return text;
}

} // namespace

void tst_MainWindowPrint::dataReportKeepsValuesApart()
{
    MainWindow window;
    openAndWait(window, m_dir.filePath(QStringLiteral("apart.ccl")));
    VyLog &log = *window.m_document->log();
    setKnownSummary(log.information());
    // The widest value of its column, as a dive of forty minutes gives it.
    log.information().m_diveTimeText = QStringLiteral("40:10 (mm:ss)");

    // Laid out as printing lays it out, on an A4 page at screen resolution.
    QTextDocument document;
    // The page width bounds the tables, so columns are squeezed as they would be on paper.
    document.setPageSize(QSizeF(774, 1103));
    document.setHtml(window.dataReportHtml());
    document.documentLayout()->documentSize(); // lays the document out
    QTextTable *summary = nullptr;
    // The heading comes before the first table and is not a frame, so the first child frame that
    // is a table is the summary.
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if ((summary = qobject_cast<QTextTable *>(frame)))
            break;
    }
    QVERIFY(summary);
    // Column 1 is the first pair's value and column 2 the second pair's label, so their gap is
    // what separates the two pairs visually.
    QVERIFY(summary->columns() >= 4);
    // Two spaces' width of the default font is the least gap allowed between a value and the next
    // label.
    const qreal space = QFontMetricsF(document.defaultFont()).horizontalAdvance(QLatin1Char(' '));
    int pairs = 0;
    for (int row = 0; row < summary->rows(); ++row) {
        const CellText value = cellText(document, summary->cellAt(row, 1));
        const CellText label = cellText(document, summary->cellAt(row, 2));
        // Rows with an empty side are skipped: the spacer rows, the header row, "Max Depth" with
        // no right-hand pair, and the empty switched-on time.
        if (value.empty || label.empty)
            continue;
        ++pairs;
        // Example: a value ending at x = 300 and a label starting at 306, with spaces 3.5 px wide,
        // gives a gap of 6. That is less than 7, so the test fails.
        const qreal gap = label.left - value.right;
        QVERIFY2(
            gap >= 2 * space,
            qPrintable(QStringLiteral("\"%1\" ends %2 px before \"%3\"")
                           .arg(summary->cellAt(row, 1).firstCursorPosition().block().text())
                           .arg(gap, 0, 'f', 1)
                           .arg(summary->cellAt(row, 2).firstCursorPosition().block().text())));
    }
    // The rows left with both sides filled are Date, Time, Dive Time, Total Dive Time and Elapsed
    // On Time. Requiring five means none of them was lost from the check.
    QVERIFY2(pairs >= 5, qPrintable(QString::number(pairs)));
}

void tst_MainWindowPrint::noReportWithoutLog()
{
    MainWindow window;
    // With no log loaded, both report builders return an empty string instead of a report.
    QVERIFY(window.dataReportHtml().isEmpty());
    QVERIFY(window.logBookReportHtml().isEmpty());
}

void tst_MainWindowPrint::logBookReportFollowsTheTree()
{
    MainWindow window;
    openAndWait(window, m_dir.filePath(QStringLiteral("logbook.ccl")));
    // The tree is cleared so only the three dives added below appear in the report.
    window.ui->logBook->clear();
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 0));
    window.addLogBookItem(7, start, 600, 12.5);
    window.addLogBookItem(8, start.addDays(1), 1800, 40.2);
    window.addLogBookItem(9, start.addDays(2), 1200, 25.0);
    window.ui->logBook->setSortingEnabled(true);
    // Sorting descending on the depth column puts the rows in the order 8 (40.2), 9 (25.0), 7
    // (12.5). This differs from the order they were added in, which shows the report follows the
    // tree as displayed.
    window.ui->logBook->sortItems(3, Qt::DescendingOrder);

    const QString html = window.logBookReportHtml();
    // The owner name is read through the same call and escaped, so the heading matches whatever
    // name the fixture holds.
    const QString owner = window.m_document->log()->memoryImage().ownerName(0xB0).toHtmlEscaped();
    const QString cell = QStringLiteral("<td style=\"padding-right: 20px\">%1</td>");
    const auto row = [&cell](const QStringList &cells) {
        QString text = QStringLiteral("<tr>");
        for (const QString &c : cells)
            text += cell.arg(c);
        return text + QStringLiteral("</tr>");
    };
    // The dive count in the heading is expected to match the three tree rows. Durations of 600,
    // 1800 and 1200 seconds are expected as hh:mm:ss.
    const QString expected = QStringLiteral("<h3>%1 - Log Book - 3 Dives</h3><table>").arg(owner)
        + row({"Dive Number", "Date - Time", "Duration (hh:mm:ss)", "Max Depth (m)"})
        + row({"8", "06/03/2024 - 09:00:00", "00:30:00", "40.2"})
        + row({"9", "07/03/2024 - 09:00:00", "00:20:00", "25.0"})
        + row({"7", "05/03/2024 - 09:00:00", "00:10:00", "12.5"}) + QStringLiteral("</table>");
    QCOMPARE(html, expected);
}

void tst_MainWindowPrint::printCommands_data()
{
    // Orientation and units are stored as ints so QFETCH and the comparisons treat them as plain
    // numbers.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("units");
    // Data and graphic are expected in points and the log book in millimetres. Only the graphic
    // prints landscape, and all three use A4 with 10-point margins.
    QTest::newRow("data") << "data" << int(QPageLayout::Portrait) << int(QPageLayout::Point);
    QTest::newRow("graphic") << "graphic" << int(QPageLayout::Landscape) << int(QPageLayout::Point);
    QTest::newRow("log book") << "log book" << int(QPageLayout::Portrait)
                              << int(QPageLayout::Millimeter);
}

void tst_MainWindowPrint::printCommands()
{
    QFETCH(QString, command);
    QFETCH(int, orientation);
    QFETCH(int, units);
    MainWindow window;
    // The window is shown at a fixed size and waited for, so printing runs on an exposed window of
    // known size.
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openAndWait(window, m_dir.filePath(QStringLiteral("print.ccl")));
    // Adds a row when the fixture left the tree empty, so the log book has at least one dive to
    // print.
    if (command == QLatin1String("log book") && window.ui->logBook->topLevelItemCount() == 0)
        window.addLogBookItem(7, QDateTime(QDate(2024, 3, 5), QTime(9, 0)), 600, 12.5);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));

    ModalResponder responder;
    // The print dialog opens modally inside trigger(). The responder's callback runs while it is
    // open, so the page set-up is checked before anything is printed.
    responder.run([&](QWidget *dialog) {
        auto *print = qobject_cast<QPrintDialog *>(dialog);
        QVERIFY(print);
        QPrinter *printer = print->printer();
        const QPageLayout layout = printer->pageLayout();
        QCOMPARE(layout.pageSize().id(), QPageSize::A4);
        QCOMPARE(int(layout.orientation()), orientation);
        QCOMPARE(int(layout.units()), units);
        const QMarginsF points = layout.marginsPoints();
        // All four margins are checked in points, within half a point, so the check holds
        // whichever units the layout uses.
        QVERIFY(qAbs(points.left() - 10) < 0.5 && qAbs(points.top() - 10) < 0.5);
        QVERIFY(qAbs(points.right() - 10) < 0.5 && qAbs(points.bottom() - 10) < 0.5);
        // Printed to a file: the user's choice of a PDF printer, set as the dialog would.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        // Accepting the dialog as if Print were pressed lets the action go on and render into the
        // PDF.
        print->done(QDialog::Accepted);
    });
    QAction *action = command == QLatin1String("data") ? window.m_printDataAct
        : command == QLatin1String("graphic")          ? window.m_printGraphicAct
                                                       : window.m_printLogBookAct;
    QVERIFY(action->isEnabled());
    action->trigger();
    // Failed checks inside the callback are collected by the responder rather than ending the
    // test, and are reported here.
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    QVERIFY(QFileInfo(pdf).size() > 0);

    const QList<QImage> pages = renderPdf(pdf, folder.filePath(QStringLiteral("page")));
    // The tool is looked for again after rendering. An empty page list then fails the test when
    // pdftoppm exists but could not render, and skips it when the tool is absent.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("pdftoppm is not installed");
    QVERIFY(!pages.isEmpty());
    const QImage &page = pages.first();
    // A landscape page renders wider than it is tall; a portrait page the other way.
    QCOMPARE(page.width() > page.height(), orientation == int(QPageLayout::Landscape));
    QVERIFY2(inkShare(page) > 0.002, qPrintable(QString::number(inkShare(page))));
    // The picture is saved under the command's name, with spaces turned into dashes, for example
    // "printed-log-book".
    WidgetPicture::save(page, QStringLiteral("printed-") + QString(command).replace(' ', '-'));
}

void tst_MainWindowPrint::printingDoesNotPrompt()
{
    MainWindow window;
    openAndWait(window, m_dir.filePath(QStringLiteral("edited.ccl")));
    // Emitting textEdited acts like typing in the field. It marks the window modified and sets the
    // location to "Edited".
    emit window.ui->lineEdit_Location->textEdited(QStringLiteral("Edited"));
    QVERIFY(window.isWindowModified());
    for (QAction *action :
         {window.m_printDataAct, window.m_printGraphicAct, window.m_printLogBookAct}) {
        ModalResponder responder;
        // Each print dialog is cancelled with Escape, so nothing is printed.
        responder.run([](QWidget *dialog) { QVERIFY(qobject_cast<QPrintDialog *>(dialog)); })
            .pressKey(Qt::Key_Escape);
        action->trigger();
        QVERIFY(responder.allStepsDone());
        // Exactly one modal dialog appears, the print dialog itself, so no save prompt came before
        // it.
        QCOMPARE(responder.seen().size(), 1);
        // The edited log stays shown and marked.
        QVERIFY(window.m_document->log());
        QVERIFY(window.isWindowModified());
        QCOMPARE(window.m_document->log()->information().location(), QStringLiteral("Edited"));
    }
}

// The print dialog's lists show their current entry readably against the band behind it, in the
// window's grey: the dialog belongs to the window, whose sheet reaches it and the page set-up it
// opens. The printer, the pages to print (behind Options) and the paper size (in Properties).
void tst_MainWindowPrint::printDialogListsReadable()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openAndWait(window, m_dir.filePath(QStringLiteral("lists.ccl")));
    QStringList unreadable;
    // Records a message for each list that is missing or whose current entry shows fewer than 10
    // readable pixels. When the list exists, Legibility fills in the message.
    const auto measure = [&unreadable](QWidget *dialog, const char *name) {
        auto *combo = dialog->findChild<QComboBox *>(QLatin1String(name));
        QString seen = QLatin1String(name) + QStringLiteral(": no such list");
        // A readable "A4" has some twenty such pixels, an unreadable entry none.
        if (!combo || Legibility::currentEntryPixels(combo, &seen) < 10)
            unreadable << seen;
    };
    ModalResponder responder;
    responder.run([&measure](QWidget *dialog) {
        measure(dialog, "printers");
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            // Mnemonic ampersands are removed so a button labelled "&Options" still matches.
            if (button->text().remove(QLatin1Char('&')).startsWith(QLatin1String("Options")))
                button->click();
        }
        measure(dialog, "pageSetCombo");
        // Answered by the next step while it is open.
        if (auto *properties = dialog->findChild<QPushButton *>(QStringLiteral("properties")))
            properties->click();
        dialog->close();
    });
    // The properties dialog opens from inside the first step's click. This step is matched by its
    // class name and answers it while the first step is still running.
    responder.when(QStringLiteral("QPrintPropertiesDialog")).run([&measure](QWidget *setUp) {
        measure(setUp, "pageSizeCombo");
        setUp->close();
    });
    window.m_printDataAct->trigger();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
}

void tst_MainWindowPrint::pdfOnAFullDiskKeepsTheOldFile_data()
{
    // Reuses printCommands' rows; only the command column is read.
    printCommands_data();
}

// A print to an existing PDF that runs out of room leaves the file that was there as it was, and
// the user is told; Qt's PDF engine alone empties the file before it writes.
void tst_MainWindowPrint::pdfOnAFullDiskKeepsTheOldFile()
{
    QFETCH(QString, command);
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openAndWait(window, m_dir.filePath(QStringLiteral("print.ccl")));
    if (command == QLatin1String("log book") && window.ui->logBook->topLevelItemCount() == 0)
        window.addLogBookItem(7, QDateTime(QDate(2024, 3, 5), QTime(9, 0)), 600, 12.5);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    // The old content is distinctive, so an emptied, cut-short or replaced file shows up in the
    // comparison below.
    const QByteArray old = QByteArray("%PDF-1.4\n% an earlier report\n").repeated(200);
    {
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
    }

    ModalResponder responder;
    responder.run([&](QWidget *dialog) {
        auto *print = qobject_cast<QPrintDialog *>(dialog);
        QVERIFY(print);
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(pdf);
        print->done(QDialog::Accepted);
    });
    // The failure message box is expected next; its labels are searched afterwards for the
    // save-failed text.
    responder.when(QStringLiteral("ok")).run([](QWidget *dialog) {
        QVERIFY(dialog->findChildren<QLabel *>().size() > 0);
    });
    // Return closes the message box so trigger() can return.
    responder.pressKey(Qt::Key_Return);
    QAction *action = command == QLatin1String("data") ? window.m_printDataAct
        : command == QLatin1String("graphic")          ? window.m_printGraphicAct
                                                       : window.m_printLogBookAct;
    {
        // Room for a little more than the old file, not for a whole report.
        const FileSizeLimit full(4096);
        // If the limit could not be put in place, the test fails here instead of passing without a
        // full disk.
        QVERIFY(full.isActive());
        action->trigger();
    }
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    // Counting hidden files too, exactly one file remains, so the failed print left no extra file
    // beside the old one.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    bool told = false;
    for (const ModalResponder::Seen &seen : responder.seen())
        told = told || seen.labels.join(' ').contains(QStringLiteral("report.pdf save failed"));
    QVERIFY(told);
}

VY_WINDOW_TEST_MAIN(tst_MainWindowPrint)
#include "tst_mainwindow_print.moc"
