/*
 * A file-list dialog configured entirely by a Texts value, which supplies the object name, texts,
 * filter and settings keys. On opening it takes the last folder from the settings and opens the
 * file chooser shortly after. The chosen files are sorted and passed to requestFiles while the
 * dialog is marked busy. While busy, the select button shows the busy text and its click calls
 * requestAbort, and the close button stays disabled until setCompleted. The folder and geometry
 * are written back when the dialog is destroyed.
 */
#include "app/uddffilelistdialog.h"

#include "core/settingswriter.h"
#include "widgets/dialogstyle.h"
#include "ui_uddffilelistdialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Long enough for the dialog's own window to be up before the chooser covers it.
constexpr int ChooserDelayMs = 50;

// Adds padding and hover and pressed colors for BtnWhite buttons, and a blue-chunked black
// progress bar, to the shared pieces.
QString fileListStyleSheet()
{
    return QLatin1String(DialogStyle::darkPanel) + QLatin1String(DialogStyle::greyLabels)
        + QLatin1String(DialogStyle::plainButtons)
        + QStringLiteral("*[BtnWhite=true] {background-color: rgb(255, 255, 255); padding-left: "
                         "37Px}*[BtnWhite=true]:hover {background-color: rgb(229, 229, "
                         "229)}*[BtnWhite=true]:pressed {background-color: rgb(171, 171, 171)}")
        + QLatin1String(DialogStyle::whiteButtons) + QLatin1String(DialogStyle::narrowYellowButtons)
        + QStringLiteral("QProgressBar {border: 3px solid black; background: black}"
                         "QProgressBar::chunk {background-color: rgb(0, 180, 255); width: 1Px;}");
}

} // namespace

UddfFileListDialog::UddfFileListDialog(const Texts &texts, QWidget *parent)
    : QDialog(parent), ui(new Ui::UddfFileListDialog), m_texts(texts)
{
    // Set before setupUi: uic's setupUi names the dialog only when it has no name yet, so the name
    // from the texts survives.
    setObjectName(texts.objectName);
    ui->setupUi(this);
    setWindowTitle(texts.title);
    ui->selectFileButton->setText(texts.selectText);
    ui->closeBtn->setText(texts.closeText);
    ui->selectFileButton->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->closeBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    setStyleSheet(fileListStyleSheet());
    const QString defaultFolder
        = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/Vy/Vy Log Files");
    // Falls back to a folder under the user's documents when the key has never been written.
    m_folder = QSettings().value(QLatin1String(texts.folderKey), defaultFolder).toString();
    // The timer is tied to this, so it does not fire after the dialog is gone.
    QTimer::singleShot(ChooserDelayMs, this, &UddfFileListDialog::on_selectFileButton_clicked);
}

UddfFileListDialog::~UddfFileListDialog()
{
    SettingsWriter writer;
    QSettings &settings = writer.settings();
    settings.setValue(QLatin1String(m_texts.geometryKey), saveGeometry());
    settings.setValue(QLatin1String(m_texts.folderKey), m_folder);
    delete ui;
}

void UddfFileListDialog::showEvent(QShowEvent *event)
{
    restoreGeometry(QSettings().value(QLatin1String(m_texts.geometryKey)).toByteArray());
    QDialog::showEvent(event);
}

void UddfFileListDialog::on_selectFileButton_clicked()
{
    // While a request is running the same button aborts it instead of opening a new chooser.
    if (m_busy) {
        requestAbort();
        return;
    }
    QFileDialog chooser;
    chooser.setFileMode(QFileDialog::ExistingFiles);
    chooser.setNameFilter(m_texts.filter);
    chooser.setViewMode(QFileDialog::List);
    if (!m_folder.isEmpty())
        chooser.setDirectory(m_folder);
    if (chooser.exec() != QDialog::Accepted)
        return;
    QStringList files = chooser.selectedFiles();
    if (files.isEmpty())
        return;
    // The folder of the first chosen file becomes the start folder next time.
    m_folder = QFileInfo(files.constFirst()).absolutePath();
    // A case-sensitive sort orders by character code, so "B.uddf" comes before "a.uddf".
    files.sort(Qt::CaseSensitive);
    // The dialog is marked busy before requestFiles, so a click on the button during the request
    // goes to the abort branch.
    m_busy = true;
    updateButtons();
    requestFiles(files);
}

void UddfFileListDialog::on_closeBtn_clicked()
{
    accept();
}

void UddfFileListDialog::appendMessage(const QString &message)
{
    ui->messagesEdit->appendPlainText(message);
}

void UddfFileListDialog::setProgress(double progress)
{
    // The fraction is dropped: 42.9 shows as 42.
    ui->progressBar->setValue(int(progress));
}

void UddfFileListDialog::setCompleted()
{
    // The only place that ends the busy state; until it is called the close button stays disabled.
    m_busy = false;
    updateButtons();
}

void UddfFileListDialog::updateButtons()
{
    ui->closeBtn->setEnabled(!m_busy);
    ui->selectFileButton->setText(m_busy ? m_texts.busyText : m_texts.idleText);
}
