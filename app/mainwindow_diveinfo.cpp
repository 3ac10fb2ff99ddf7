// The "Dive Information" page: its editors are filled from the shown log's information record and
// every real edit is written straight back to it, which marks the log modified. Also the other
// slots of the main form: session navigation, the details toggle, the log-book copy, the
// show-all-slots box and the dock's location.

#include "app/mainwindow.h"

#include "app/logdocument.h"
#include "app/mainwindowsettings.h"
#include "core/helpers.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QList>
#include <QTreeWidgetItemIterator>

#include <array>

namespace {

constexpr int DiveTypeOther = VyLogInformation::DiveTypeOther;

// The twenty dive-type check boxes in flag order: flag i is the box at position i.
constexpr QCheckBox *Ui_MainWindow::*const DiveTypeBoxes[] = {
    &Ui_MainWindow::checkBox_Sea,         &Ui_MainWindow::checkBox_River,
    &Ui_MainWindow::checkBox_LakeQuarry,  &Ui_MainWindow::checkBox_Cave,
    &Ui_MainWindow::checkBox_Reef,        &Ui_MainWindow::checkBox_Wall,
    &Ui_MainWindow::checkBox_Wreck,       &Ui_MainWindow::checkBox_Drift,
    &Ui_MainWindow::checkBox_Shore,       &Ui_MainWindow::checkBox_Education,
    &Ui_MainWindow::checkBox_Instruction, &Ui_MainWindow::checkBox_Night,
    &Ui_MainWindow::checkBox_Search,      &Ui_MainWindow::checkBox_Recovery,
    &Ui_MainWindow::checkBox_Research,    &Ui_MainWindow::checkBox_Photo,
    &Ui_MainWindow::checkBox_SightSeeing, &Ui_MainWindow::checkBox_Ice,
    &Ui_MainWindow::checkBox_Other,       &Ui_MainWindow::checkBox_DPV,
};
static_assert(std::size(DiveTypeBoxes) == VyLogInformation::DiveTypeCount,
              "one box per dive-type flag");
static_assert(DiveTypeBoxes[DiveTypeOther] == &Ui_MainWindow::checkBox_Other,
              "the \"Other\" box stands for the \"Other\" flag");

QCheckBox *diveTypeBox(const Ui_MainWindow &ui, int flag)
{
    return ui.*DiveTypeBoxes[flag];
}

// The flag of a dive-type box, -1 for any other widget.
int diveTypeFlag(const Ui_MainWindow &ui, const QCheckBox *box)
{
    for (int flag = 0; flag < int(std::size(DiveTypeBoxes)); ++flag) {
        if (ui.*DiveTypeBoxes[flag] == box)
            return flag;
    }
    return -1;
}

// The six free texts of the details, in form order ("Other" has its own rules).
std::array<QLineEdit *, 6> detailTexts(const Ui_MainWindow *ui)
{
    return {ui->lineEdit_Location, ui->lineEdit_DiveSite, ui->lineEdit_Visibility,
            ui->lineEdit_Partner,  ui->lineEdit_DiveBoat, ui->lineEdit_DiveNumber};
}

// Weather, wind direction, wind speed and sea state: the item index is the stored code.
std::array<QComboBox *, 4> conditionCombos(const Ui_MainWindow *ui)
{
    return {ui->comboBox_Weather, ui->comboBox_WindDirection, ui->comboBox_WindSpeed,
            ui->comboBox_SeaState};
}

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
// replaces it. The setters store and signal only real changes.

void MainWindow::on_lineEdit_Location_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setLocation, text);
}

void MainWindow::on_lineEdit_DiveSite_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setDiveSite, text);
}

void MainWindow::on_lineEdit_Visibility_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setVisibility, text);
}

void MainWindow::on_lineEdit_Partner_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setPartner, text);
}

void MainWindow::on_lineEdit_DiveBoat_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setDiveBoat, text);
}

void MainWindow::on_lineEdit_DiveNumber_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setDiveNumber, text);
}

void MainWindow::on_lineEdit_Other_textEdited(const QString &text)
{
    storeEdit(*m_document, &VyLogInformation::setOtherText, text);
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
    const int flag = diveTypeFlag(*ui, box);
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
}

// --- Filling and clearing ------------------------------------------------------------------------

void MainWindow::updateDiveInformation()
{
    if (!m_document->isValid()) {
        clearDiveInformation();
        return;
    }
    const VyLogInformation &info = m_document->log()->information();

    // Showing a log must not change it: the editors' change signals are held back while they are
    // filled, so a value an editor cannot show as stored (a position beyond its range, a code
    // outside its list) is shown as near as the editor can and stays as it is in the log until
    // the user edits that field.
    const auto texts = detailTexts(ui.get());
    const auto combos = conditionCombos(ui.get());
    QList<QWidget *> editors {ui->doubleSpinBox_Lat, ui->doubleSpinBox_Lon, ui->lineEdit_Other,
                              ui->textEdit_Notes};
    for (QWidget *edit : texts)
        editors.append(edit);
    for (QWidget *combo : combos)
        editors.append(combo);
    for (QWidget *editor : editors)
        editor->blockSignals(true);

    const QString values[] = {info.location(), info.diveSite(), info.visibility(),
                              info.partner(),  info.diveBoat(), info.diveNumber()};
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i]->setText(values[i]);

    ui->doubleSpinBox_Lat->setValue(info.latitude());
    ui->doubleSpinBox_Lon->setValue(info.longitude());

    const int codes[] = {info.weather(), info.windDirection(), info.windSpeed(), info.seaState()};
    for (size_t i = 0; i < combos.size(); ++i) {
        const bool listed = codes[i] >= 0 && codes[i] < combos[i]->count();
        combos[i]->setCurrentIndex(listed ? codes[i] : -1);
    }

    for (int flag = 0; flag < VyLogInformation::DiveTypeCount; ++flag)
        diveTypeBox(*ui, flag)->setChecked(info.diveTypeFlag(flag));
    ui->lineEdit_Other->setVisible(info.diveTypeFlag(DiveTypeOther));
    ui->lineEdit_Other->setText(info.otherText());

    // Notes are plain text: what is shown is exactly what is saved, markup characters included.
    ui->textEdit_Notes->setPlainText(info.notes());

    for (QWidget *editor : editors)
        editor->blockSignals(false);
    updateLatLongLabel();
}

void MainWindow::clearDiveInformation()
{
    for (QLineEdit *edit : detailTexts(ui.get()))
        edit->clear();
    ui->doubleSpinBox_Lat->setValue(0);
    ui->doubleSpinBox_Lon->setValue(0);
    updateLatLongLabel();
    for (QComboBox *combo : conditionCombos(ui.get()))
        combo->setCurrentIndex(0);
    for (int flag = 0; flag < VyLogInformation::DiveTypeCount; ++flag)
        diveTypeBox(*ui, flag)->setChecked(false);
    ui->lineEdit_Other->hide();
    ui->lineEdit_Other->clear();
    const QSignalBlocker blocker(ui->textEdit_Notes);
    ui->textEdit_Notes->clear();
}

void MainWindow::updateLatLongLabel()
{
    ui->label_LatLong->setText(
        LatLongText(ui->doubleSpinBox_Lat->value(), ui->doubleSpinBox_Lon->value()));
}

void MainWindow::setDiveInformationEditable(bool editable)
{
    for (QLineEdit *edit : detailTexts(ui.get()))
        edit->setReadOnly(!editable);
    ui->lineEdit_Other->setReadOnly(!editable);
    ui->doubleSpinBox_Lat->setReadOnly(!editable);
    ui->doubleSpinBox_Lon->setReadOnly(!editable);
    ui->textEdit_Notes->setReadOnly(!editable);
    // Combo and check boxes have no read-only state.
    for (QComboBox *combo : conditionCombos(ui.get()))
        combo->setEnabled(editable);
    for (int flag = 0; flag < VyLogInformation::DiveTypeCount; ++flag)
        diveTypeBox(*ui, flag)->setEnabled(editable);
}

// --- Session navigation ------------------------------------------------------------------------

void MainWindow::goToSession(int index)
{
    m_document->log()->setCurrentSession(index);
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
    const QTreeWidget *tree = ui->logBook;
    const QTreeWidgetItem *header = tree->headerItem();
    QStringList cells;
    for (int column = 0; column < header->columnCount(); ++column)
        cells << header->text(column);
    QString text = cells.join(QLatin1Char('\t'));

    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
        const QTreeWidgetItem *item = *it;
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        cells.clear();
        for (int column = 0; column < item->columnCount(); ++column)
            cells << item->text(column);
        text += cells.join(QLatin1Char('\t'));
    }
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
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
