// Saving the shown log, its exports beside the log file (UDDF and the controllers' logging CSV)
// and the profile chart as a PDF or an image.

#include "app/mainwindow.h"

#include "app/logdocument.h"
#include "app/windowquestions.h"
#include "core/safefilewriter.h"
#include "core/settingswriter.h"
#include "diveview/chartpicture.h"
#include "logmodel/controllerlogcsv.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vylog.h"
#include "ui_mainwindow.h"
#include "widgets/dialogstyle.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>

#include <qcustomplot.h>

namespace {

constexpr int SaveFailedMessageMs = 10000;
const char SaveDocumentsPathKey[] = "Settings/Save Documents Path";

// Saves the chart; a file that could not be written is reported, and the old one stays.
void saveChartPicture(QWidget *window, QCustomPlot &plot, ChartPicture::Format format,
                      const QString &path)
{
    QString reason;
    if (!ChartPicture::save(plot, format, path, &reason)) {
        qWarning().noquote() << "MainWindow - chart not saved -" << path << reason;
        WindowQuestions::tell(window,
                              QCoreApplication::translate("MainWindow", "Chart file %1 save failed")
                                      .arg(QFileInfo(path).fileName())
                                  + QStringLiteral("\n\n") + reason);
    }
}

// The message of a failed write: `text`, followed by the reason when a link or special file
// stands under the target's name.
QString withRefusal(const QString &text, const QString &target, const QString &separator)
{
    if (SafeFileWriter::isReplaceable(target))
        return text;
    return text + separator + SafeFileWriter::refusedText(target);
}

// Why no UDDF file is written for a log without a dive.
QString noDiveText()
{
    return QCoreApplication::translate("MainWindow", "UDDF file not saved") + QStringLiteral("\n\n")
        + QCoreApplication::translate("MainWindow",
                                      "The log holds no dive, only time at the surface.");
}

} // namespace

bool MainWindow::saveDocument()
{
    if (!m_document->isValid())
        return false;
    const QString file = m_document->log()->fileName();
    if (!m_document->save(m_anonymise)) {
        // The edits stay marked, so the user can try again or save elsewhere.
        qWarning().noquote() << "MainWindow::save() - save failed -" << m_currentFile;
        statusBar()->showMessage(
            withRefusal(tr("The file could not be saved"), file, QStringLiteral(": ")),
            SaveFailedMessageMs);
        return false;
    }
    if (m_document->anonymisedCopyFailed()) {
        // The edits are safe in the log's own file; only the copy for sharing is missing.
        const QString copy = VyLog::anonymousFileName(file);
        qWarning().noquote() << "MainWindow::save() - anonymised copy failed -" << copy;
        statusBar()->showMessage(
            withRefusal(tr("The anonymised copy could not be saved"), copy, QStringLiteral(": ")),
            SaveFailedMessageMs);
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
    const QString failed = tr("UDDF file save failed");
    // A log of power-ons at the surface has no dive to describe: said before anything is saved
    // or asked.
    if (!m_document->log()->uddfSession()) {
        WindowQuestions::tell(this, noDiveText());
        return;
    }
    // The export describes the log as it is on disk, so an edited log is saved first; when that
    // fails the export would carry stale information, and it is not written.
    if (isWindowModified() && !saveDocument())
        return;
    const QString target = UddfWriter::fileNameFor(m_document->log()->fileName());
    // A link or special file under the name is refused before the overwrite question, which
    // would otherwise offer to replace it.
    if (!SafeFileWriter::isReplaceable(target)) {
        WindowQuestions::tell(this, withRefusal(failed, target, QStringLiteral("\n\n")));
        return;
    }
    if (QFileInfo::exists(target)
        && !WindowQuestions::confirmOverwrite(this, QFileInfo(target).fileName()))
        return;
    const int result = m_document->log()->exportUddf(m_anonymise);
    if (result == VyLog::UddfWritten)
        WindowQuestions::tell(this, tr("UDDF file saved ok"));
    else if (result == VyLog::UddfNoDive)
        WindowQuestions::tell(this, noDiveText());
    else
        WindowQuestions::tell(this, withRefusal(failed, target, QStringLiteral("\n\n")));
}

void MainWindow::extractControllerLogging()
{
    if (!m_document->isValid() || !m_document->log()->hasControllerLogging())
        return;
    const QString target = ControllerLogCsv::fileName(m_document->log()->fileName());
    const QString name = QFileInfo(target).fileName();
    const QString failed = tr("Controller Logging File %1 Save Failed").arg(name);
    if (!SafeFileWriter::isReplaceable(target)) {
        WindowQuestions::tell(this, withRefusal(failed, target, QStringLiteral("\n\n")));
        return;
    }
    if (QFileInfo::exists(target) && !WindowQuestions::confirmOverwrite(this, name))
        return;
    const bool written = m_document->log()->exportControllerLogs();
    WindowQuestions::tell(this,
                          written ? tr("Controller Logging File %1 Saved Ok").arg(name)
                                  : withRefusal(failed, target, QStringLiteral("\n\n")));
}

QString MainWindow::chooseChartFile(const QString &caption, const QString &filter)
{
    SettingsWriter writer;
    QSettings &settings = writer.settings();
    const QString folder
        = settings
              .value(QLatin1String(SaveDocumentsPathKey),
                     QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
              .toString();
    // As getSaveFileName() builds it, with lists that read under the window's grey.
    QFileDialog dialog(this, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setStyleSheet(QLatin1String(DialogStyle::readableListEntries));
    const QString file
        = dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    if (!file.isEmpty())
        settings.setValue(QLatin1String(SaveDocumentsPathKey), QFileInfo(file).absolutePath());
    return file;
}

void MainWindow::savePdf()
{
    const QString file = chooseChartFile(QStringLiteral("Save Pdf..."), QStringLiteral("*.pdf"));
    if (!file.isEmpty())
        saveChartPicture(this, *ui->customPlot, ChartPicture::Format::Pdf, file);
}

void MainWindow::saveBmp()
{
    const QString file = chooseChartFile(QStringLiteral("Save Bmp..."), QStringLiteral("*.bmp"));
    if (!file.isEmpty())
        saveChartPicture(this, *ui->customPlot, ChartPicture::Format::Bmp, file);
}

void MainWindow::saveJpg()
{
    const QString file = chooseChartFile(QStringLiteral("Save Jpg..."), QStringLiteral("*.jpg"));
    if (!file.isEmpty())
        saveChartPicture(this, *ui->customPlot, ChartPicture::Format::Jpg, file);
}

void MainWindow::savePng()
{
    const QString file = chooseChartFile(QStringLiteral("Save Png..."), QStringLiteral("*.png"));
    if (!file.isEmpty())
        saveChartPicture(this, *ui->customPlot, ChartPicture::Format::Png, file);
}
