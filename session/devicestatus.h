#pragma once

#include <QDialog>
#include <QString>

class Ui_DeviceStatus;

// A snapshot of the three units of a connected rebreather (display, controllers C1 and C2): each
// unit's serial number, code version, code date and code validity, with an orange (warning) or
// red (error) border on the values the device worker found inconsistent between the units. The
// caller fills the public fields, calls updateFields and runs the dialog; nothing links it to the
// worker while it is shown.
class DeviceStatus : public QDialog
{
    Q_OBJECT

public:
    static constexpr int StatusEntries = 12; // four per unit: serial, version, date, validity

    explicit DeviceStatus(QWidget *parent = nullptr);
    ~DeviceStatus() override;

    // Copies the fields into the labels.
    bool updateFields();

    QString m_displaySerial;
    QString m_c1Serial;
    QString m_c2Serial;
    QString m_displayCodeVersion;
    QString m_c1CodeVersion;
    QString m_c2CodeVersion;
    QString m_displayCodeDate;
    QString m_c1CodeDate;
    QString m_c2CodeDate;
    bool m_displayPresent = false;
    bool m_c1Present = false;
    bool m_c2Present = false;
    bool m_displayCodeValid = false;
    bool m_c1CodeValid = false;
    bool m_c2CodeValid = false;
    int m_deviceStatus[StatusEntries] = {};

private slots:
    void on_closeBtn_clicked();

private:
    Ui_DeviceStatus *form;
};
