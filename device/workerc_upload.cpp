// Loading an update file: read it into the upload model, validate and describe it, check that
// the devices it is for are connected, and estimate how long writing it will take.

#include "core/deviceids.h"
#include "core/helpers.h"
#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "device/uploaddata.h"
#include "device/uploadfilereader.h"
#include "workerc.h"

#include <QDebug>
#include <QStringList>

namespace {

constexpr int ColourThemeBlocks = 2;

} // namespace

bool WorkerC::IsTitleLine(const QString &line)
{
    return UploadFileReader::isTitleLine(line);
}

bool WorkerC::IsBlockHeaderLine(const QString &line)
{
    return UploadFileReader::isBlockHeaderLine(line);
}

bool WorkerC::DetectUploadFileType(const QString &titleLine, int &fileType)
{
    return UploadFileReader::detectFileType(titleLine, fileType);
}

void WorkerC::UploadLoadUploadFile(QString filename)
{
    qDebug().noquote() << "Loading file" << filename;
    QString failure;
    if (!m_uploadData || !UploadFileReader::loadFile(filename, *m_uploadData, failure)) {
        emit UploadLoadUploadFileResult(false, failure);
        return;
    }

    if (!m_uploadData->Validate()) {
        qDebug().noquote() << m_uploadData->m_errorText;
        emit UploadLoadUploadFileResult(false, m_uploadData->m_errorText);
        return;
    }
    QStringList lines;
    m_uploadData->Describe(lines);
    for (const QString &line : std::as_const(lines))
        emit UploadUploadFileMsg(line);

    if (!CheckUploadDevices()) {
        emit UploadLoadUploadFileResult(false, tr("Upload not permitted~~~"));
        return;
    }

    CountUploadBlocks();
    const double perBlock
        = m_comms && m_comms->IsBluetooth() ? m_uploadBTWriteTime : m_uploadShortWriteTime;
    m_uploadTimeEstimate = qMax(1, int(m_uploadBlockCount * perBlock));
    qDebug().noquote() << QStringLiteral("Estimated upload time %1 (s)").arg(m_uploadTimeEstimate);
    emit UploadUploadTimeEstimate(m_uploadTimeEstimate);
    qDebug().noquote() << "Loading file" << filename << "completed ok";
    emit UploadLoadUploadFileResult(true, QString());
}

void WorkerC::CountUploadBlocks()
{
    if (m_uploadData->GetFileType() == UploadData::FileTypeColourTheme) {
        m_uploadBlockCount = ColourThemeBlocks;
        return;
    }
    int count = 0;
    for (const UploadData::Slot &slot : m_uploadData->m_slots) {
        if (!slot.m_blockPresent)
            continue;
        count += int(slot.m_pageUsed.count(char(1)));
        if (slot.m_spiPresent)
            count += slot.m_spiPageCount;
    }
    m_uploadBlockCount = count;
}

// Whether a device answered when the rebreather was last identified, on a port that is still
// open. The displays share one entry of the device record, told apart by its display id.
bool WorkerC::uploadDevicePresent(int deviceId) const
{
    if (!m_comms || !m_rbData || !m_comms->IsPortOpen())
        return false;
    switch (deviceId) {
    case DeviceIds::MonoDisplay:
    case DeviceIds::ColourDisplay:
        return m_rbData->GetPresent(uchar(deviceId)) && m_rbData->GetDisplayDeviceId() == deviceId;
    case DeviceIds::Controller1:
    case DeviceIds::Controller2:
    case DeviceIds::Co2Sensor:
    case DeviceIds::Ate:
        return m_rbData->GetPresent(uchar(deviceId));
    default:
        return false;
    }
}

// The device check of the load, from what identification found. Probing the devices afresh
// before the check is left to the upload's own preparation.
bool WorkerC::CheckUploadDevices()
{
    const int fileType = m_uploadData->GetFileType();
    if (fileType == UploadData::FileTypeColourTheme) {
        if (uploadDevicePresent(DeviceIds::ColourDisplay))
            return true;
        emit UploadUploadFileMsg(
            tr("Missing device - %1").arg(DeviceTypeName(DeviceIds::ColourDisplay)));
        return false;
    }
    if (fileType == UploadData::FileTypeCo2Sensor || fileType == UploadData::FileTypeAte)
        return true;

    const bool mono = uploadDevicePresent(DeviceIds::MonoDisplay);
    const bool colour = uploadDevicePresent(DeviceIds::ColourDisplay);
    bool monoBlock = false;
    bool colourBlock = false;
    for (const UploadData::Slot &slot : m_uploadData->m_slots) {
        monoBlock |= slot.m_blockPresent && slot.m_deviceId == DeviceIds::MonoDisplay;
        colourBlock |= slot.m_blockPresent && slot.m_deviceId == DeviceIds::ColourDisplay;
    }
    QString message;
    if (!mono && !colour)
        message = tr("Error, Incompatible display connected");
    else if (monoBlock && !mono)
        message = tr("Error, Code is for a mono display - Colour display connected");
    else if (colourBlock && !colour)
        message = tr("Error, Code is for a Colour display - Mono display connected");
    if (message.isEmpty())
        return true;
    emit UploadUploadFileMsg(message);
    return false;
}
