/*
 * Builds the device status dialog. The constructor applies the dialog's dark style sheet, marks
 * the close button as a BtnWhiteNoIcon button for the style's property selectors, and restores the
 * geometry saved last time; the destructor saves it again. The caller sets the public fields
 * before calling updateFields. updateFields walks the units in the order display, C1, C2 and fills
 * four labels for each from those fields. It borders each label whose entry in the status table is
 * a warning or an error.
 */
#include "session/devicestatus.h"

#include "core/settingswriter.h"
#include "ui_devicestatus.h"

#include <QLabel>
#include <QSettings>

namespace {

const char GeometryKey[] = "Settings/Geometry Device Status";

const char DialogStyle[]
    = "QDialog {background-color: rgb(62, 62, 62)}QLabel {color: rgb(156, 156, "
      "156)}QPushButton {border: none; text-align:center}*[BtnWhiteNoIcon=true] "
      "{background-color: rgb(255, 255, 255); padding-left: 3Px}*[BtnWhiteNoIcon=true]:hover "
      "{background-color: rgb(229, 229, 229)}*[BtnWhiteNoIcon=true]:pressed {background-color: "
      "rgb(171, 171, 171)}";
const char WarningStyle[]
    = "border: 2px solid orange; border-radius: 5px; font: bold 12px; color: white; padding: 3px";
const char ErrorStyle[]
    = "border: 2px solid red; border-radius: 5px; font: bold 12px; color: white; padding: 3px";
constexpr int StatusWarning = 2;
constexpr int StatusError = 3;

} // namespace

DeviceStatus::DeviceStatus(QWidget *parent) : QDialog(parent), form(new Ui_DeviceStatus)
{
    form->setupUi(this);
    setStyleSheet(QLatin1String(DialogStyle));
    form->closeBtn->setProperty("BtnWhiteNoIcon", true);
    const QByteArray geometry = QSettings().value(QLatin1String(GeometryKey)).toByteArray();
    // An empty stored value, as on the first run, leaves the geometry the layout gives.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

DeviceStatus::~DeviceStatus()
{
    // Saved whenever the dialog is destroyed, whether it was closed by the button or otherwise.
    SettingsWriter().settings().setValue(QLatin1String(GeometryKey), saveGeometry());
    delete form;
}

bool DeviceStatus::updateFields()
{
    // Unit holds references to the member strings, so the table reads the fields as they are now
    // without copying them; it lives only for this call.
    struct Unit
    {
        bool present;
        const QString &serial;
        const QString &version;
        const QString &date;
        bool codeValid;
        QLabel *labels[4]; // serial, version, date, validity: the order of the status entries
    };
    const Unit units[] = {
        {m_displayPresent,
         m_displaySerial,
         m_displayCodeVersion,
         m_displayCodeDate,
         m_displayCodeValid,
         {form->displaySerial, form->displayCodeVersion, form->displayCodeDate,
          form->displayCodeValidity}},
        {m_c1Present,
         m_c1Serial,
         m_c1CodeVersion,
         m_c1CodeDate,
         m_c1CodeValid,
         {form->c1Serial, form->c1CodeVersion, form->c1CodeDate, form->c1CodeValidity}},
        {m_c2Present,
         m_c2Serial,
         m_c2CodeVersion,
         m_c2CodeDate,
         m_c2CodeValid,
         {form->c2Serial, form->c2CodeVersion, form->c2CodeDate, form->c2CodeValidity}},
    };
    for (int u = 0; u < 3; ++u) {
        const Unit &unit = units[u];
        QLabel *const *labels = unit.labels;
        // An absent unit shows only "No Device Detected", in the version label, and its four
        // status entries are not read.
        if (!unit.present) {
            labels[0]->clear();
            labels[1]->setText(tr("No Device Detected"));
            labels[2]->clear();
            labels[3]->clear();
            continue;
        }
        labels[0]->setText(unit.serial);
        labels[1]->setText(unit.version);
        labels[2]->setText(unit.date);
        labels[3]->setText(unit.codeValid ? tr("Valid") : tr("Invalid"));
        for (int i = 0; i < 4; ++i) {
            // Entries are grouped by unit, so C1's date label (unit 1, label 2) reads entry 1*4+2
            // = 6.
            const int status = m_deviceStatus[u * 4 + i];
            // Values other than 3 and 2 set no style, so the label keeps whatever style it already
            // had.
            if (status == StatusError)
                labels[i]->setStyleSheet(QLatin1String(ErrorStyle));
            else if (status == StatusWarning)
                labels[i]->setStyleSheet(QLatin1String(WarningStyle));
        }
    }
    // There is no path that returns false.
    return true;
}

void DeviceStatus::on_closeBtn_clicked()
{
    accept();
}
