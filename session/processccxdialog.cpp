/*
 * Lets the user choose CCX files, emits them for processing and shows the messages that come back.
 * m_busy is set when files are emitted and cleared by ProcessCCXResult; meanwhile it disables the
 * select button and makes accept and reject do nothing. The last folder used is read from settings
 * on construction and written back only by Close.
 */
#include "session/processccxdialog.h"

#include "core/settingswriter.h"
#include "ui_processccxdialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace {

const char DirectoryKey[] = "Settings/Process CCX Directory";

} // namespace

ProcessCCXDialog::ProcessCCXDialog(QWidget *parent) : QDialog(parent), form(new Ui_ProcessCCXDialog)
{
    form->setupUi(this);
    // Falls back to the Vy log folder under the user's documents when no folder is stored.
    m_directory = QSettings()
                      .value(QLatin1String(DirectoryKey),
                             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                 + QStringLiteral("/Vy/Vy Log Files"))
                      .toString();
    form->selectBtn->setProperty("BtnYellow", true);
    form->selectBtn->setStyleSheet(QStringLiteral(
        "QPushButton {background-image: url(:/Images/browse.png);background-repeat: "
        "no-repeat;background-position: left middle;background-origin: "
        "margin}QPushButton:!enabled {background-image: url(:/Images/browse_disabled.png)}"));
    form->selectBtn->setWhatsThis(tr("Choose CCX file(s) to process."));
    form->closeBtn->setProperty("BtnWhiteNoIcon", true);
    // Runs once the event loop next turns, after the constructor has returned.
    QTimer::singleShot(0, this, &ProcessCCXDialog::OnInitDialog);
}

ProcessCCXDialog::~ProcessCCXDialog()
{
    // Cursors are restored before the form is deleted, since setArrowCursors reaches into it.
    setArrowCursors();
    QCoreApplication::processEvents();
    delete form;
}

void ProcessCCXDialog::setArrowCursors()
{
    setCursor(Qt::ArrowCursor);
    form->messagesEdit->viewport()->setCursor(Qt::ArrowCursor);
}

bool ProcessCCXDialog::OnInitDialog()
{
    form->selectBtn->setEnabled(!m_busy);
    setArrowCursors();
    QCoreApplication::processEvents();
    return true;
}

QStringList ProcessCCXDialog::chooseWithDialog(const QString &folder)
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(tr("CCX Files (*.ccx)"));
    dialog.setViewMode(QFileDialog::List);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (!dialog.exec())
        return {};
    return dialog.selectedFiles();
}

void ProcessCCXDialog::on_selectBtn_clicked()
{
    // An empty list means cancelled and changes nothing, not even the folder.
    const QStringList files = m_chooseFiles(m_directory);
    if (files.isEmpty())
        return;
    // The first file's folder is offered next time: choosing /a/x.ccx and /a/y.ccx stores /a.
    m_directory = QFileInfo(files.first()).absolutePath();
    setCursor(Qt::WaitCursor);
    form->messagesEdit->viewport()->setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    // An empty line between the messages of one run and the next.
    if (!form->messagesEdit->toPlainText().isEmpty())
        form->messagesEdit->appendPlainText(QString());
    m_busy = true;
    form->selectBtn->setEnabled(false);
    // Only ProcessCCXResult clears m_busy, so the processor must answer every emission or the
    // dialog cannot close.
    emit ProcessCCXFiles(files);
}

void ProcessCCXDialog::on_closeBtn_clicked()
{
    // The folder is saved only here, so leaving through reject keeps the stored one.
    SettingsWriter().settings().setValue(QLatin1String(DirectoryKey), m_directory);
    setArrowCursors();
    QCoreApplication::processEvents();
    accept();
}

void ProcessCCXDialog::ProcessCCXResult(bool result, QString msg)
{
    // Success and failure are treated alike: either way the run is over and the button comes back.
    Q_UNUSED(result)
    if (!msg.isEmpty())
        form->messagesEdit->appendPlainText(msg);
    m_busy = false;
    form->selectBtn->setEnabled(true);
    setArrowCursors();
    QCoreApplication::processEvents();
}

void ProcessCCXDialog::ProcessCCXMsg(QString msg)
{
    if (!msg.isEmpty())
        form->messagesEdit->appendPlainText(msg);
}

void ProcessCCXDialog::accept()
{
    if (m_busy)
        return;
    setArrowCursors();
    QCoreApplication::processEvents();
    QDialog::accept();
}

void ProcessCCXDialog::reject()
{
    if (m_busy)
        return;
    setArrowCursors();
    QCoreApplication::processEvents();
    QDialog::reject();
}
