// The "Dive Information" page: its editors are filled from the shown log's information record and
// every real edit is written straight back to it, which marks the log modified. Also the other
// slots of the main form: session navigation, the details toggle, the log-book copy, the
// show-all-slots box and the dock's location.

#include "app/mainwindow.h"

#include "app/diveinformationpage.h"
#include "app/logdocument.h"
#include "app/treetext.h"
#include "app/windowsettings.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>

namespace {

// Stores an edit in the shown log's information record; with no valid log nothing is stored.
template<typename Setter, typename Value>
void storeEdit(const LogDocument &document, Setter setter, const Value &value)
{
    if (document.isValid())
        (document.log()->information().*setter)(value);
}

} // namespace

// --- Writing an edit ---------------------------------------------------------------------------
// With no valid log an editor keeps what was typed and nothing is stored; the next fill or clear
// replaces it. The setters store and signal only real changes. After each edit of a text the
// page's note tells which typed characters the log cannot keep as typed.

void MainWindow::on_lineEdit_Location_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setLocation, text);
    DiveInformationPage(*ui).updateTextNote();
}

void MainWindow::on_lineEdit_DiveSite_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setDiveSite, text);
    DiveInformationPage(*ui).updateTextNote();
}

void MainWindow::on_lineEdit_Visibility_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setVisibility, text);
    DiveInformationPage(*ui).updateTextNote();
}

void MainWindow::on_lineEdit_Partner_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setPartner, text);
    DiveInformationPage(*ui).updateTextNote();
}

void MainWindow::on_lineEdit_DiveBoat_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setDiveBoat, text);
    DiveInformationPage(*ui).updateTextNote();
}

void MainWindow::on_lineEdit_DiveNumber_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setDiveNumber, text);
    DiveInformationPage(*ui).updateTextNote();
}

void MainWindow::on_lineEdit_Other_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setOtherText, text);
    DiveInformationPage(*ui).updateTextNote();
}

void MainWindow::on_doubleSpinBox_Lat_valueChanged(double value)
{
    storeEdit(*m_document, &VyLogInformation::setLatitude, value);
    updateLatLongLabel();
}

void MainWindow::on_doubleSpinBox_Lon_valueChanged(double value)
{
    storeEdit(*m_document, &VyLogInformation::setLongitude, value);
    updateLatLongLabel();
}

void MainWindow::on_comboBox_Weather_currentIndexChanged(int index)
{
    storeEdit(*m_document, &VyLogInformation::setWeather, index);
}

void MainWindow::on_comboBox_WindDirection_currentIndexChanged(int index)
{
    storeEdit(*m_document, &VyLogInformation::setWindDirection, index);
}

void MainWindow::on_comboBox_WindSpeed_currentIndexChanged(int index)
{
    storeEdit(*m_document, &VyLogInformation::setWindSpeed, index);
}

void MainWindow::on_comboBox_SeaState_currentIndexChanged(int index)
{
    storeEdit(*m_document, &VyLogInformation::setSeaState, index);
}

void MainWindow::storeDiveTypeFlag(QCheckBox *box)
{
    const int flag = DiveInformationPage(*ui).diveTypeFlag(box);
    if (m_document->isValid() && flag >= 0)
        m_document->log()->information().setDiveTypeFlag(flag, box->isChecked());
}

void MainWindow::on_checkBox_Sea_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Sea);
}
void MainWindow::on_checkBox_River_clicked()
{
    storeDiveTypeFlag(ui->checkBox_River);
}
void MainWindow::on_checkBox_LakeQuarry_clicked()
{
    storeDiveTypeFlag(ui->checkBox_LakeQuarry);
}
void MainWindow::on_checkBox_Cave_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Cave);
}
void MainWindow::on_checkBox_Reef_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Reef);
}
void MainWindow::on_checkBox_Wall_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Wall);
}
void MainWindow::on_checkBox_Wreck_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Wreck);
}
void MainWindow::on_checkBox_Drift_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Drift);
}
void MainWindow::on_checkBox_Shore_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Shore);
}
void MainWindow::on_checkBox_Education_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Education);
}
void MainWindow::on_checkBox_Instruction_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Instruction);
}
void MainWindow::on_checkBox_Night_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Night);
}
void MainWindow::on_checkBox_Search_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Search);
}
void MainWindow::on_checkBox_Recovery_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Recovery);
}
void MainWindow::on_checkBox_Research_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Research);
}
void MainWindow::on_checkBox_Photo_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Photo);
}
void MainWindow::on_checkBox_SightSeeing_clicked()
{
    storeDiveTypeFlag(ui->checkBox_SightSeeing);
}
void MainWindow::on_checkBox_Ice_clicked()
{
    storeDiveTypeFlag(ui->checkBox_Ice);
}

void MainWindow::on_checkBox_Other_clicked()
{
    // The other-type text is offered whenever "Other" is ticked, log or not; unticking hides it
    // but keeps its text.
    const bool other = ui->checkBox_Other->isChecked();
    ui->lineEdit_Other->setVisible(other);
    storeDiveTypeFlag(ui->checkBox_Other);
}

void MainWindow::on_checkBox_DPV_clicked()
{
    storeDiveTypeFlag(ui->checkBox_DPV);
}

void MainWindow::on_textEdit_Notes_textChanged()
{
    storeEdit(*m_document, &VyLogInformation::setNotes, ui->textEdit_Notes->toPlainText());
    DiveInformationPage(*ui).updateTextNote();
}

// --- Filling and clearing ------------------------------------------------------------------------

void MainWindow::updateDiveInformation()
{
    if (m_document->isValid())
        DiveInformationPage(*ui).fill(m_document->log()->information());
    else
        clearDiveInformation();
}

void MainWindow::clearDiveInformation()
{
    DiveInformationPage(*ui).clear();
}

void MainWindow::updateLatLongLabel()
{
    DiveInformationPage(*ui).updateLatLongLabel();
}

void MainWindow::setDiveInformationEditable(bool editable)
{
    m_diveInformationEditable = editable;
    applyDiveInformationEditable();
}

void MainWindow::applyDiveInformationEditable()
{
    // Locking or unlocking re-polishes every editor, and each log opened does both. Nothing can
    // be typed into the editors while another tab is current, so they change when their page
    // becomes current.
    if (m_diveInformationEditableApplied == m_diveInformationEditable
        || ui->tabWidgetMain->currentWidget() != ui->tabDiveInformation)
        return;
    m_diveInformationEditableApplied = m_diveInformationEditable;
    DiveInformationPage(*ui).setEditable(m_diveInformationEditable);
}

// --- Session navigation ------------------------------------------------------------------------

void MainWindow::goToSession(int index)
{
    m_document->log()->setCurrentSession(index);
    // The gas page edits the table of the session it was handed with: hand it the new one.
    setDiveViewTabsLog(m_document->log());
    updateAll(false, false);
}

void MainWindow::on_sessionGotoFirstBtn_clicked()
{
    if (m_document->isValid() && m_document->log()->currentSessionIndex() > 0)
        goToSession(0);
}

void MainWindow::on_sessionGotoPreviousBtn_clicked()
{
    if (m_document->isValid() && m_document->log()->currentSessionIndex() > 0)
        goToSession(m_document->log()->currentSessionIndex() - 1);
}

void MainWindow::on_sessionGotoHomeBtn_clicked()
{
    if (m_document->isValid()
        && m_document->log()->currentSessionIndex() != m_document->log()->defaultSessionIndex())
        goToSession(m_document->log()->defaultSessionIndex());
}

void MainWindow::on_sessionGotoNextBtn_clicked()
{
    if (m_document->isValid()
        && m_document->log()->currentSessionIndex() < m_document->log()->sessionCount() - 1)
        goToSession(m_document->log()->currentSessionIndex() + 1);
}

void MainWindow::on_sessionGotoLastBtn_clicked()
{
    if (m_document->isValid()
        && m_document->log()->currentSessionIndex() < m_document->log()->sessionCount() - 1)
        goToSession(m_document->log()->sessionCount() - 1);
}

// --- Other slots of the form -------------------------------------------------------------------

void MainWindow::on_showHideDetailsBtn_clicked()
{
    m_options->showProfileDetails = !m_options->showProfileDetails;
    m_showDetailsAct->setChecked(m_options->showProfileDetails);
    updateControls();
}

void MainWindow::on_logBookCopyToClipboard_clicked()
{
    QApplication::clipboard()->setText(treeWidgetText(*ui->logBook), QClipboard::Clipboard);
}

void MainWindow::on_checkBoxShowAllSlots_stateChanged(int state)
{
    Q_UNUSED(state);
    updateControls();
    updateLogBook();
}

void MainWindow::on_dockWidgetDirTree_dockLocationChanged(Qt::DockWidgetArea area)
{
    Q_UNUSED(area);
    m_diveDirectoryFloating = ui->dockWidgetDirTree->isFloating();
}
