// Saving the shown log, its exports beside the log file (UDDF and the controllers' logging CSV)
// and the profile chart as a PDF or an image.

#include "app/mainwindow.h"

#include "app/logdocument.h"
#include "app/windowquestions.h"
#include "logmodel/controllerlogcsv.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vylog.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>

#include <qcustomplot.h>

namespace {

constexpr int SaveFailedMessageMs = 10000;
constexpr int ImageQuality = 100;
constexpr int ImageResolution = 96;
const char SaveDocumentsPathKey[] = "Settings/Save Documents Path";

} // namespace

bool MainWindow::saveDocument()
{
    if (!m_document->isValid())
        return false;
    if (!m_document->save(m_anonymise)) {
        // The edits stay marked, so the user can try again or save elsewhere.
        qWarning().noquote() << "MainWindow::save() - save failed -" << m_currentFile;
        statusBar()->showMessage(tr("The file could not be saved"), SaveFailedMessageMs);
        return false;
    }
    m_document->setModified(false);
    return true;
}

void MainWindow::save()
{
    saveDocument();
}

void MainWindow::saveUddf()
{
    if (!m_document->isValid())
        return;
    // The export describes the log as it is on disk, so an edited log is saved first; when that
    // fails the export would carry stale information, and it is not written.
    if (isWindowModified() && !saveDocument())
        return;
    const QString target = UddfWriter::fileNameFor(m_document->log()->fileName());
    if (QFileInfo::exists(target)
        && !WindowQuestions::confirmOverwrite(this, QFileInfo(target).fileName()))
        return;
    const int result = m_document->log()->exportUddf(m_anonymise);
    WindowQuestions::tell(this,
                          result == VyLog::UddfWritten ? tr("UDDF file saved ok")
                                                       : tr("UDDF file save failed"));
}

void MainWindow::extractControllerLogging()
{
    if (!m_document->isValid() || !m_document->log()->hasControllerLogging())
        return;
    const QString target = ControllerLogCsv::fileName(m_document->log()->fileName());
    const QString name = QFileInfo(target).fileName();
    if (QFileInfo::exists(target) && !WindowQuestions::confirmOverwrite(this, name))
        return;
    const bool written = m_document->log()->exportControllerLogs();
    WindowQuestions::tell(this,
                          (written ? tr("Controller Logging File %1 Saved Ok")
                                   : tr("Controller Logging File %1 Save Failed"))
                              .arg(name));
}

QString MainWindow::chooseChartFile(const QString &caption, const QString &filter)
{
    QSettings settings;
    const QString folder
        = settings
              .value(QLatin1String(SaveDocumentsPathKey),
                     QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
              .toString();
    const QString file = QFileDialog::getSaveFileName(this, caption, folder, filter);
    if (!file.isEmpty())
        settings.setValue(QLatin1String(SaveDocumentsPathKey), QFileInfo(file).absolutePath());
    return file;
}

void MainWindow::savePdf()
{
    const QString file = chooseChartFile(QStringLiteral("Save Pdf..."), QStringLiteral("*.pdf"));
    if (!file.isEmpty())
        ui->customPlot->savePdf(file, 0, 0, QCP::epAllowCosmetic, QStringLiteral("Vy LumiVane"),
                                QStringLiteral("Vy LumiVane PDF"));
}

void MainWindow::saveBmp()
{
    const QString file = chooseChartFile(QStringLiteral("Save Bmp..."), QStringLiteral("*.bmp"));
    if (!file.isEmpty())
        ui->customPlot->saveBmp(file, 0, 0, 1.0, ImageResolution, QCP::ruDotsPerInch);
}

void MainWindow::saveJpg()
{
    const QString file = chooseChartFile(QStringLiteral("Save Jpg..."), QStringLiteral("*.jpg"));
    if (!file.isEmpty())
        ui->customPlot->saveJpg(file, 0, 0, 1.0, ImageQuality, ImageResolution, QCP::ruDotsPerInch);
}

void MainWindow::savePng()
{
    const QString file = chooseChartFile(QStringLiteral("Save Png..."), QStringLiteral("*.png"));
    if (!file.isEmpty())
        ui->customPlot->savePng(file, 0, 0, 1.0, ImageQuality, ImageResolution, QCP::ruDotsPerInch);
}
