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
    BusyScope busy(this); // the device check uses the line
    qDebug().noquote() << "Loading file" << filename;
    QString failure;
    if (!m_uploadData || !UploadFileReader::loadFile(filename, *m_uploadData, failure)) {
        emitResult(&WorkerC::UploadLoadUploadFileResult, false, failure);
        return;
    }

    if (!m_uploadData->Validate()) {
        qDebug().noquote() << m_uploadData->m_errorText;
        emitResult(&WorkerC::UploadLoadUploadFileResult, false, m_uploadData->m_errorText);
        return;
    }
    QStringList lines;
    m_uploadData->Describe(lines);
    for (const QString &line : std::as_const(lines))
        emit UploadUploadFileMsg(line);

    if (!checkCodeLogDataStarts() || !CheckUploadDevices()) {
        emitResult(&WorkerC::UploadLoadUploadFileResult, false, tr("Upload not permitted~~~"));
        return;
    }

    CountUploadBlocks();
    const double perBlock
        = m_comms && m_comms->IsBluetooth() ? m_uploadBTWriteTime : m_uploadShortWriteTime;
    m_uploadTimeEstimate = qMax(1, int(m_uploadBlockCount * perBlock));
    qDebug().noquote() << QStringLiteral("Estimated upload time %1 (s)").arg(m_uploadTimeEstimate);
    emit UploadUploadTimeEstimate(m_uploadTimeEstimate);
    qDebug().noquote() << "Loading file" << filename << "completed ok";
    emitResult(&WorkerC::UploadLoadUploadFileResult, true, QString());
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

// The device check of the load: the units the file is for are probed afresh, so a unit
// plugged in or taken away since identification counts as it is now.
bool WorkerC::CheckUploadDevices()
{
    return probeUploadDevices(DeviceCheckOfLoad);
}
