/*
 * Builds the advanced settings dialog, styles its three buttons by dynamic properties, and fills
 * the level combo so that an item's index equals the message level. The opener presets the values
 * with the setters, runs the dialog, and after an accept reads m_messageLevel and m_ipAddress,
 * which only the OK handler copies back from the widgets. Cancel changes neither field.
 */
#include "app/privatesettingsdialog.h"

#include "widgets/dialogstyle.h"
#include "ui_privatesettingsdialog.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The property selectors style any button whose matching dynamic property is set to true, in
// plain, hover and pressed states.
const char PrivateStyleSheet[]
    = "QDialog {background-color: rgb(62, 62, 62)}QLabel {color: rgb(156, 156, 156)}"
      "QPushButton {color: black; padding-right: 20Px; border: none; text-align:center}"
      "QPushButton:!enabled {color: rgb(97, 97, 97)}"
      "*[BtnYellowNoIcon=true] {background-color: rgb(255, 221, 0); padding-left: 20Px;}"
      "*[BtnYellowNoIcon=true]:hover {background-color: rgb(229, 198, 0)}"
      "*[BtnYellowNoIcon=true]:pressed {background-color: rgb(171, 148, 0)}"
      "*[BtnWhiteNoIcon=true] {background-color: rgb(255, 255, 255); padding-left: 20Px}"
      "*[BtnWhiteNoIcon=true]:hover {background-color: rgb(229, 229, 229)}"
      "*[BtnWhiteNoIcon=true]:pressed {background-color: rgb(171, 171, 171)}";

} // namespace

PrivateSettingsDialog::PrivateSettingsDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::PrivateSettingsDialog)
{
    ui->setupUi(this);
    setStyleSheet(QLatin1String(PrivateStyleSheet));
    ui->okBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->cancelBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->showBtn->setProperty(DialogStyle::yellowButtonProperty, true);
    // Item index = message level.
    ui->comboBoxDebugLevel->addItems(
        {QStringLiteral("Standard"), QStringLiteral("Detailed"), QStringLiteral("Full")});
}

PrivateSettingsDialog::~PrivateSettingsDialog()
{
    delete ui;
}

void PrivateSettingsDialog::setMessageLevel(int level)
{
    // The field is set too, so after a cancel it still holds the preset level.
    m_messageLevel = level;
    ui->comboBoxDebugLevel->setCurrentIndex(level);
}

void PrivateSettingsDialog::setIpAddress(const QString &address)
{
    // Only the widget is filled; m_ipAddress keeps its old value unless OK is pressed.
    ui->ipCtrl->setText(address);
}

void PrivateSettingsDialog::on_okBtn_clicked()
{
    // Both values are read back before accept(), so the opener sees them once exec() returns.
    m_messageLevel = ui->comboBoxDebugLevel->currentIndex();
    m_ipAddress = ui->ipCtrl->text();
    accept();
}

void PrivateSettingsDialog::on_cancelBtn_clicked()
{
    reject();
}

void PrivateSettingsDialog::on_showBtn_clicked()
{
    // The folder is opened in the desktop's file browser through a local file URL.
    QDesktopServices::openUrl(QUrl::fromLocalFile(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)));
}
