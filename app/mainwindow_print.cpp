// Printing: the data report and the log-book report as HTML on A4, and the profile chart on
// white under a one-line header. Printing never asks to save and never lets the shown log go:
// it only reads what the window shows.

#include "app/mainwindow.h"

#include "app/logdocument.h"
#include "app/pdfprinttarget.h"
#include "app/reporthtml.h"
#include "app/windowquestions.h"
#include "core/deviceids.h"
#include "core/displayoptions.h"
#include "logmodel/logmemoryimage.h"
#include "logmodel/vylog.h"
#include "ui_mainwindow.h"
#include "widgets/dialogstyle.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QTreeWidget>

#include <qcustomplot.h>

#include <cmath>

namespace {

constexpr double PageMarginPoints = 10.0;
constexpr double HeaderShare = 0.05; // of the page height, for the graphic report's header line
constexpr int BackgroundSide = 500;

enum class PageUnit { Points, Millimetres };

void setUpPrinter(QPrinter &printer, QPageLayout::Orientation orientation, PageUnit unit)
{
    QPageLayout layout(
        QPageSize(QPageSize::A4), orientation,
        QMarginsF(PageMarginPoints, PageMarginPoints, PageMarginPoints, PageMarginPoints),
        QPageLayout::Point, QMarginsF());
    if (unit == PageUnit::Millimetres)
        layout.setUnits(QPageLayout::Millimeter);
    printer.setPageLayout(layout);
}

void printHtml(const QString &html, QPagedPaintDevice *device)
{
    QTextDocument document;
    document.setPageSize(QSizeF(device->width(), device->height()));
    document.setHtml(html);
    document.print(device);
}

// A print to a PDF file is put in place only once it is whole; otherwise the user is told and the
// file that was there is kept.
void commitPdf(QWidget *window, PdfPrintTarget &pdf)
{
    if (pdf.commit())
        return;
    qWarning().noquote() << "MainWindow - PDF not saved -" << pdf.fileName() << pdf.errorString();
    WindowQuestions::tell(window,
                          QCoreApplication::translate("MainWindow", "PDF file %1 save failed")
                                  .arg(QFileInfo(pdf.fileName()).fileName())
                              + QStringLiteral("\n\n") + pdf.errorString());
}

} // namespace

bool MainWindow::runPrintDialog(QPrinter &printer)
{
    QPrintDialog dialog(&printer, this);
    // Its lists and those of the page set-up it opens read under the window's grey.
    dialog.setStyleSheet(QLatin1String(DialogStyle::readableListEntries));
    return dialog.exec() == QDialog::Accepted;
}

void MainWindow::printData()
{
    QPrinter printer(QPrinter::ScreenResolution);
    setUpPrinter(printer, QPageLayout::Portrait, PageUnit::Points);
    // Without a log the report is empty: nothing is printed, so no file is replaced either.
    if (!runPrintDialog(printer) || !m_document->isValid())
        return;
    PdfPrintTarget pdf(&printer);
    printDataReport(&printer);
    commitPdf(this, pdf);
}

void MainWindow::printGraphic()
{
    QPrinter printer(QPrinter::ScreenResolution);
    setUpPrinter(printer, QPageLayout::Landscape, PageUnit::Points);
    if (!runPrintDialog(printer))
        return;
    PdfPrintTarget pdf(&printer);
    printGraphicReport(&printer);
    commitPdf(this, pdf);
}

void MainWindow::printLogBook()
{
    QPrinter printer(QPrinter::ScreenResolution);
    setUpPrinter(printer, QPageLayout::Portrait, PageUnit::Millimetres);
    if (!runPrintDialog(printer) || !m_document->isValid())
        return;
    PdfPrintTarget pdf(&printer);
    printLogBookReport(&printer);
    commitPdf(this, pdf);
}

void MainWindow::on_logBookPrintBtn_clicked()
{
    printLogBook();
}

QString MainWindow::dataReportHtml() const
{
    if (!m_document->isValid())
        return QString();
    return ReportHtml::dataReport(*m_document->log(), sessionInfoText(true),
                                  DisplayOptions::instance().unitsSI());
}

QString MainWindow::logBookReportHtml() const
{
    if (!m_document->isValid())
        return QString();
    // The rows as the tree shows them, in the order the user sorted them.
    QList<QStringList> rows;
    const QTreeWidget *tree = ui->logBook;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = tree->topLevelItem(i);
        rows << QStringList {item->text(0), item->text(1), item->text(2), item->text(3)};
    }
    return ReportHtml::logBookReport(
        m_document->log()->memoryImage().ownerName(DeviceIds::MonoDisplay), rows,
        DisplayOptions::instance().unitsSI());
}

void MainWindow::printDataReport(QPagedPaintDevice *device)
{
    const QString html = dataReportHtml();
    if (!html.isEmpty())
        printHtml(html, device);
}

void MainWindow::printLogBookReport(QPagedPaintDevice *device)
{
    const QString html = logBookReportHtml();
    if (!html.isEmpty())
        printHtml(html, device);
}

void MainWindow::printGraphicReport(QPrinter *printer)
{
    QCustomPlot *plot = ui->customPlot;
    QCPPainter painter(printer);
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double header = page.height() * HeaderShare;
    painter.translate(0, header);

    QPixmap white(BackgroundSide, BackgroundSide);
    white.fill(Qt::white);
    if (QCPAxisRect *rect = plot->axisRect())
        rect->setBackground(white);
    plot->toPainter(&painter, int(std::trunc(page.width())),
                    int(std::trunc(page.height() - header)));
    setChartBackground(plot);

    painter.translate(0, -header);
    painter.drawText(QRectF(0, 0, page.width(), header), Qt::AlignCenter, sessionInfoText(true));
    painter.end();
}
