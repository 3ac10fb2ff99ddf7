/*
 * The settings window: the constructor builds the form, hides the controls that are never shown,
 * styles everything and fills the language list from the translation files found beside the
 * program. The preset methods set controls without emitting anything. Each click then emits the
 * matching change signal at once, except the dive-directory box, which only updates
 * m_diveDirectoryFloating for reading after close. m_startColor and m_finishColor are shared by
 * the sample label, the background radio handlers, the default button and both color choosers, and
 * every path that changes them redraws the sample. The window geometry is read back on show and
 * written on destruction.
 */
#include "app/settingsdialog.h"

#include "core/settingswriter.h"
#include "widgets/dialogstyle.h"
#include "diveview/colorgradientdialog.h"
#include "ui_settingsdialog.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QIcon>
#include <QLocale>
#include <QSettings>

namespace {

// Written through SettingsWriter by the destructor and read back by showEvent, so the window
// reopens where it was left.
const char GeometryKey[] = "Settings/Geometry Settings";
// The translation files the window's loader asks for ("vylumivane_" and the language code):
// the list shows exactly the files the loader will find.
const char TranslationPattern[] = "vylumivane_*.qm";

// Shared DialogStyle pieces plus grey text for radio buttons and check boxes. Rules later in the
// sheet win over earlier ones of equal specificity, so the order of the pieces matters.
QString settingsStyleSheet()
{
    return QLatin1String(DialogStyle::darkPanel) + QLatin1String(DialogStyle::greyLabels)
        + QStringLiteral("QRadioButton {color: rgb(156, 156, 156)}")
        + QLatin1String(DialogStyle::plainButtons) + QLatin1String(DialogStyle::whiteButtons)
        + QLatin1String(DialogStyle::narrowYellowButtons)
        + QStringLiteral("QCheckBox {color: rgb(156, 156, 156)}");
}
// Applied to the combo itself, on top of the dialog's sheet.
const char LanguageComboStyleSheet[]
    = "QComboBox {background-color: white;border:none;padding: 1px 18px 1px 10px;min-width: "
      "6em;font: normal 10pt 'OpenSans-Light';color: rgb(97, 97, 97);}"
      "QComboBox::down-arrow {image: url(:/Images/dropdownarrow.png)}"
      "QComboBox::drop-down {subcontrol-origin: padding;subcontrol-position: top right;width: "
      "35px;border-left-width: 1px;border-left-color: darkgray;border-left-style: "
      "solid;border-top-right-radius: 3px;border-bottom-right-radius: 3px;}"
      "QComboBox QAbstractItemView {min-height: 100px;padding-left: 10px;border: "
      "none;selection-color: black;font: normal 10pt 'OpenSans-Light'}";

// The gradient that the default button restores, start at the top and finish at the bottom.
const QColor DefaultStart(150, 215, 255);
const QColor DefaultFinish(0, 120, 205);

} // namespace

// The button style properties are set before setStyleSheet, so the sheet's property selectors
// match when it is applied. The color sample is connected by hand because its slot name does not
// follow the on_<object>_<signal> pattern that the form's automatic connection uses.
SettingsDialog::SettingsDialog(QWidget *parent) : QDialog(parent), ui(new Ui::SettingsDialog)
{
    ui->setupUi(this);
    setUntranslatedTexts();
    // These controls still take presets and emit on click, but the user never sees them.
    for (QWidget *hidden : std::initializer_list<QWidget *> {
             ui->checkBoxAutoScaleYAxis, ui->checkBoxShowPowerMarkers, ui->checkBoxShowEventMarkers,
             ui->label_OEM, ui->checkBoxRestrictToCurrentSerialNum, ui->checkBoxAnonymise,
             ui->checkBoxAnonymiseShowDateTime})
        hidden->hide();
    // Runs after the hiding, because a layout leaves hidden widgets out of the size hint.
    resize(sizeHint());
    ui->closeBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->defaultBtn->setProperty(DialogStyle::yellowButtonProperty, true);
    setStyleSheet(settingsStyleSheet());
    ui->languageCombo->setStyleSheet(QLatin1String(LanguageComboStyleSheet));
    fillLanguages();
    connect(ui->colorSample, &ClickableLabel::clicked, this, &SettingsDialog::colorSampleClicked);
}

SettingsDialog::~SettingsDialog()
{
    SettingsWriter().settings().setValue(QLatin1String(GeometryKey), saveGeometry());
    delete ui;
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    // The array is empty before the first close, and the form's own size then stays.
    const QByteArray geometry = QSettings().value(QLatin1String(GeometryKey)).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    QDialog::showEvent(event);
}

void SettingsDialog::changeEvent(QEvent *event)
{
    // retranslateUi rewrites the form's texts, so the English texts of the hidden controls are set
    // again after it.
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        setUntranslatedTexts();
    }
    QDialog::changeEvent(event);
}

void SettingsDialog::setUntranslatedTexts()
{
    ui->checkBoxAutoScaleYAxis->setText(QStringLiteral("Auto Scale Y Axis"));
    ui->checkBoxShowPowerMarkers->setText(QStringLiteral("Show Power Markers"));
    ui->checkBoxShowEventMarkers->setText(QStringLiteral("Show Event Markers"));
    ui->label_OEM->setText(QStringLiteral("OEM"));
    ui->checkBoxRestrictToCurrentSerialNum->setText(
        QStringLiteral("Restrict navigation to current serial number"));
    ui->checkBoxAnonymise->setText(QStringLiteral("Anonymise"));
    ui->checkBoxAnonymiseShowDateTime->setText(QStringLiteral("Show Date Time"));
}

void SettingsDialog::fillLanguages()
{
    // Keeps the language part of the locale name: "de_DE" becomes "de". The system entry is added
    // first, with that code as its data.
    QString systemCode = QLocale::system().name();
    const int underscore = systemCode.lastIndexOf(QLatin1Char('_'));
    if (underscore >= 0)
        systemCode.truncate(underscore);
    // Adding to an empty combo makes the first entry current, which would emit currentIndexChanged
    // and so loadLanguage through the auto-connected slot.
    ui->languageCombo->blockSignals(true);
    // Without a language in the environment the system locale is the C locale, whose name
    // means nothing to a user; the program then speaks English, so the entry says so.
    const QLocale::Language language = QLocale(systemCode).language();
    ui->languageCombo->addItem(language == QLocale::C || language == QLocale::AnyLanguage
                                   ? QLocale::languageToString(QLocale::English)
                                   : QLocale::languageToString(language),
                               systemCode);

    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    qDebug().noquote() << "Drop down langPath" << folder;
    // Matching is case-sensitive, and the list is sorted by name ignoring case, so the entries
    // appear alphabetically by file name.
    const QStringList files
        = QDir(folder).entryList({QLatin1String(TranslationPattern)},
                                 QDir::Files | QDir::CaseSensitive, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files) {
        // The code is the text between the first underscore and the last dot:
        // "vylumivane_pt_BR.qm" gives "pt_BR". The system's language can also appear here as a
        // file entry, giving two entries with the same code.
        QString code = file.mid(file.indexOf(QLatin1Char('_')) + 1);
        code.truncate(code.lastIndexOf(QLatin1Char('.')));
        QString name = QLocale(code).nativeLanguageName();
        if (!name.isEmpty())
            name[0] = name.at(0).toUpper();
        ui->languageCombo->addItem(name, code);
    }
    ui->languageCombo->blockSignals(false);
}

void SettingsDialog::setLanguage(const QString &code)
{
    // Picks the first entry whose code matches, so a code shared with the system entry selects
    // index 0. An unknown code leaves the selection unchanged.
    for (int i = 0; i < ui->languageCombo->count(); ++i) {
        if (ui->languageCombo->itemData(i).toString() == code) {
            // Restores the earlier blocking state rather than simply unblocking, so a caller that
            // had blocked the combo keeps it blocked.
            const bool blocked = ui->languageCombo->blockSignals(true);
            ui->languageCombo->setCurrentIndex(i);
            ui->languageCombo->blockSignals(blocked);
            return;
        }
    }
}

void SettingsDialog::setUnits(bool unitsSI)
{
    // Both buttons are set explicitly, so the pair stays consistent even if the form's radio
    // buttons are not exclusive. setChecked does not emit clicked, so the click handlers stay
    // silent.
    ui->radioButtonMetric->setChecked(unitsSI);
    ui->radioButtonImperial->setChecked(!unitsSI);
}

void SettingsDialog::setTissuePressureAbsolute(bool absolute)
{
    ui->radioButtonTissueAbsolute->setChecked(absolute);
    ui->radioButtonTissuePercent->setChecked(!absolute);
}

void SettingsDialog::setShowAlarmMarkers(bool show)
{
    ui->checkBoxShowAlarmMarkers->setChecked(show);
}

void SettingsDialog::setShowAlarmLabels(bool show)
{
    ui->checkBoxShowAlarmLabels->setChecked(show);
}

void SettingsDialog::setAutoScaleYAxis(bool autoScale)
{
    ui->checkBoxAutoScaleYAxis->setChecked(autoScale);
}

void SettingsDialog::setHideErrorFlags(bool hide)
{
    ui->checkBoxHideErrorFlagsWithNoEvent->setChecked(hide);
}

void SettingsDialog::setShowPowerMarkers(bool show)
{
    ui->checkBoxShowPowerMarkers->setChecked(show);
}

void SettingsDialog::setShowEventMarkers(bool show)
{
    ui->checkBoxShowEventMarkers->setChecked(show);
}

void SettingsDialog::setRestrictToCurrentSerialNum(bool restrictTo)
{
    ui->checkBoxRestrictToCurrentSerialNum->setChecked(restrictTo);
}

void SettingsDialog::setAnonymise(bool anonymise)
{
    ui->checkBoxAnonymise->setChecked(anonymise);
}

void SettingsDialog::setAnonymiseShowDateTime(bool dateTime)
{
    ui->checkBoxAnonymiseShowDateTime->setChecked(dateTime);
}

void SettingsDialog::setDownloadUddf(bool downloadUddf)
{
    ui->checkBoxDownloadUddf->setChecked(downloadUddf);
}

void SettingsDialog::setBackgroundStyle(bool gradient, QColor start, QColor finish)
{
    ui->radioButtonBackgroundGradient->setChecked(gradient);
    ui->radioButtonBackgroundSolid->setChecked(!gradient);
    m_startColor = start;
    m_finishColor = finish;
    // Only the sample is redrawn; nothing is emitted.
    updateColorSample();
}

void SettingsDialog::setDiveDirectoryFloating(bool floating)
{
    ui->checkBoxDiveDirectoryFloating->setChecked(floating);
    // The field mirrors the box because the opener reads the field after the dialog has closed.
    m_diveDirectoryFloating = floating;
}

void SettingsDialog::updateColorSample()
{
    // The gradient runs from top (y1 0) to bottom (y2 1), from the start color to the finish
    // color. The solid style shows the start color alone. Colors are written as "#rrggbb" names.
    if (ui->radioButtonBackgroundGradient->isChecked()) {
        ui->colorSample->setStyleSheet(
            QStringLiteral("QLabel {background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: "
                           "1, stop: 0 %1, stop: 1 %2);}")
                .arg(m_startColor.name(), m_finishColor.name()));
    } else {
        ui->colorSample->setStyleSheet(
            QStringLiteral("QLabel {background-color: %1;}").arg(m_startColor.name()));
    }
}

void SettingsDialog::on_closeBtn_clicked()
{
    accept();
}

void SettingsDialog::on_languageCombo_currentIndexChanged(int index)
{
    // The entry's data holds the language code; false marks the change as coming from the user
    // rather than the start-up load.
    emit loadLanguage(ui->languageCombo->itemData(index).toString(), false);
}

void SettingsDialog::on_radioButtonMetric_clicked()
{
    // Both unit handlers read the metric button, so either click reports the same state. Clicking
    // a button that is already checked emits again.
    emit newUnits(ui->radioButtonMetric->isChecked());
}

void SettingsDialog::on_radioButtonImperial_clicked()
{
    emit newUnits(ui->radioButtonMetric->isChecked());
}

void SettingsDialog::on_radioButtonTissuePercent_clicked()
{
    emit newTissuePressureUnits(ui->radioButtonTissueAbsolute->isChecked());
}

void SettingsDialog::on_radioButtonTissueAbsolute_clicked()
{
    emit newTissuePressureUnits(ui->radioButtonTissueAbsolute->isChecked());
}

void SettingsDialog::on_radioButtonBackgroundSolid_clicked()
{
    // After the click the solid button is checked, so this reports false (no gradient) together
    // with the stored colors.
    emit newBackgroundStyle(!ui->radioButtonBackgroundSolid->isChecked(), m_startColor,
                            m_finishColor);
    updateColorSample();
}

void SettingsDialog::on_radioButtonBackgroundGradient_clicked()
{
    emit newBackgroundStyle(ui->radioButtonBackgroundGradient->isChecked(), m_startColor,
                            m_finishColor);
    updateColorSample();
}

void SettingsDialog::on_defaultBtn_clicked()
{
    m_startColor = DefaultStart;
    m_finishColor = DefaultFinish;
    // Both radio buttons are set by hand because setChecked emits no clicked, so the radio
    // handlers do not run and this method emits the single change itself.
    ui->radioButtonBackgroundGradient->setChecked(true);
    ui->radioButtonBackgroundSolid->setChecked(false);
    updateColorSample();
    emit newBackgroundStyle(true, m_startColor, m_finishColor);
}

void SettingsDialog::colorSampleClicked()
{
    qDebug() << "Color sample clicked";
    // In solid mode only the start color is chosen. A cancelled chooser leaves the colors and
    // sample untouched.
    if (ui->radioButtonBackgroundSolid->isChecked()) {
        QColorDialog dialog(m_startColor);
        if (dialog.exec() != QDialog::Accepted)
            return;
        m_startColor = dialog.selectedColor();
        updateColorSample();
        emit newBackgroundStyle(ui->radioButtonBackgroundGradient->isChecked(), m_startColor,
                                m_finishColor);
        return;
    }
    // With neither background button checked, a click does nothing.
    if (!ui->radioButtonBackgroundGradient->isChecked())
        return;
    ColorGradientDialog dialog;
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    dialog.setModal(true);
    dialog.setColors(m_startColor, m_finishColor);
    // Each color set the gradient dialog signals goes through newColors, so the background changes
    // live while that dialog is open.
    connect(&dialog, &ColorGradientDialog::newColors, this, &SettingsDialog::newColors);
    dialog.exec();
    // Returns focus to the settings window once the modal gradient dialog closes.
    activateWindow();
}

void SettingsDialog::newColors(QColor start, QColor finish)
{
    m_startColor = start;
    m_finishColor = finish;
    updateColorSample();
    // Reports the current radio state, so colors picked while solid is checked are sent with
    // gradient false.
    emit newBackgroundStyle(ui->radioButtonBackgroundGradient->isChecked(), start, finish);
}

void SettingsDialog::on_checkBoxShowAlarmMarkers_clicked()
{
    emit newShowAlarmMarkers(ui->checkBoxShowAlarmMarkers->isChecked());
}

void SettingsDialog::on_checkBoxShowAlarmLabels_clicked()
{
    emit newShowAlarmLabels(ui->checkBoxShowAlarmLabels->isChecked());
}

void SettingsDialog::on_checkBoxAutoScaleYAxis_clicked()
{
    emit newAutoScaleYAxis(ui->checkBoxAutoScaleYAxis->isChecked());
}

void SettingsDialog::on_checkBoxHideErrorFlagsWithNoEvent_clicked()
{
    emit newHideErrorFlags(ui->checkBoxHideErrorFlagsWithNoEvent->isChecked());
}

void SettingsDialog::on_checkBoxShowPowerMarkers_clicked()
{
    emit newShowPowerMarkers(ui->checkBoxShowPowerMarkers->isChecked());
}

void SettingsDialog::on_checkBoxShowEventMarkers_clicked()
{
    emit newShowEventMarkers(ui->checkBoxShowEventMarkers->isChecked());
}

void SettingsDialog::on_checkBoxRestrictToCurrentSerialNum_clicked()
{
    emit newRestrictToCurrentSerialNum(ui->checkBoxRestrictToCurrentSerialNum->isChecked());
}

void SettingsDialog::on_checkBoxAnonymise_clicked()
{
    emit newAnonymise(ui->checkBoxAnonymise->isChecked());
}

void SettingsDialog::on_checkBoxAnonymiseShowDateTime_clicked()
{
    emit newAnonymiseShowDateTime(ui->checkBoxAnonymiseShowDateTime->isChecked());
}

void SettingsDialog::on_checkBoxDownloadUddf_clicked()
{
    emit newDownloadUddf(ui->checkBoxDownloadUddf->isChecked());
}

void SettingsDialog::on_checkBoxDiveDirectoryFloating_clicked()
{
    // Emits no signal; the change is applied only when the opener reads the field after close.
    m_diveDirectoryFloating = ui->checkBoxDiveDirectoryFloating->isChecked();
}
