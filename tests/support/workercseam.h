#pragma once

// The one door through which tests look inside the device worker: its transport, its record of
// the unit, the download plan and the timings it learnt. Production code never includes this.

#include "device/workerc.h"

#include <QMetaMethod>
#include <QMutex>

class WorkerCTestSeam
{
public:
    explicit WorkerCTestSeam(WorkerC *worker) : w(worker) { }

    // Objects the worker made in InitialiseWorker.
    KelComms *comms() const { return w->m_comms.get(); }
    QSerialPort *serialPort() const { return w->m_serialPort.get(); }
    RBData *rbData() const { return w->m_rbData.get(); }
    QTimer *pingTimer() const { return w->m_pingTimer.get(); }
    QMutex &mutex() const { return w->m_mutex; }
    bool workInProgress() const { return w->m_workInProgress; }
    // Whether one of the worker's signals has a receiver (a question waits for an answer only
    // while it has).
    bool hasReceiver(const QMetaMethod &signal) const { return w->isSignalConnected(signal); }

    // State a request leaves behind.
    QString &downloadDirectory() const { return w->m_downloadDirectory; }
    QDateTime &downloadDateTime() const { return w->m_downloadDateTime; }
    const QList<MemoryRegionRequest *> &memoryRequests() const
    {
        return w->m_memoryRequests.items();
    }
    quint32 &loggingPointer() const { return w->m_loggingPointer; }
    quint32 &logDataStart() const { return w->m_logDataStart; }
    quint32 &logDataSize() const { return w->m_logDataSize; }
    quint32 &downloadRangeStart() const { return w->m_downloadRangeStart; }
    quint32 &downloadRangeFinish() const { return w->m_downloadRangeFinish; }
    quint32 &historyFinish() const { return w->m_historyFinish; }
    bool &downloadAbort() const { return w->m_downloadAbort; }
    bool &comPortSearchAbort() const { return w->m_comPortSearchAbort; }

    // The read and write times the estimates use.
    double &readTimeSingle() const { return w->m_readTimeSingle; }
    double &readTimeBlock() const { return w->m_readTimeBlock; }
    double &uploadShortWriteTime() const { return w->m_uploadShortWriteTime; }
    double &uploadBTWriteTime() const { return w->m_uploadBTWriteTime; }

    // Steps of a download the tests drive one by one.
    bool SaveCcxFile() const { return w->SaveCcxFile(); }
    bool AppendDownloadHistory() const { return w->AppendDownloadHistory(); }
    bool CheckV2DiveRanges() const { return w->CheckV2DiveRanges(); }
    bool CorrectLogBookPointer() const { return w->CorrectLogBookPointer(); }

    // What the last first-generation download found in its log image.
    quint32 &logBookPointer() const { return w->m_logBookPointer; }
    const QVector<quint32> &diveDataStart() const { return w->m_diveDataStart; }
    const QVector<quint32> &diveSodAddress() const { return w->m_diveSodAddress; }
    const QVector<QString> &diveNameText() const { return w->m_diveNameText; }
    quint32 logEndAddress() const { return w->m_logEndAddress; }

    // The page writers of an upload and the update file they write from.
    UploadData *uploadData() const { return w->m_uploadData.get(); }
    bool SetCodeValidity(int value, int slot, quint32 pageAddress) const
    {
        return w->SetCodeValidity(value, slot, pageAddress);
    }
    bool WriteProtectedBlock(int slot, int page, int kind) const
    {
        return w->WriteProtectedBlock(slot, page, kind);
    }
    bool WriteSectorBlock(int slot, int page, int kind) const
    {
        return w->WriteSectorBlock(slot, page, kind);
    }
    bool WriteLoggingPointer(int slot) const { return w->WriteLoggingPointer(slot); }
    quint32 &sectorMark() const { return w->m_sectorMark; }
    bool &flashRowStarted() const { return w->m_flashRowStarted; }
    bool MigrateLogBook(int slot, bool &migrated, int &lastDive, int &pointer) const
    {
        return w->MigrateLogBook(slot, migrated, lastDive, pointer);
    }
    bool MigrateEeprom(int slot, bool migrated, int lastDive, int pointer) const
    {
        return w->MigrateEeprom(slot, migrated, lastDive, pointer);
    }
    bool UploadBlocks(QStringList *missing) const
    {
        WorkerC::UploadOutcome outcome;
        const bool written = w->UploadBlocks(&outcome);
        if (missing)
            *missing = outcome.missing;
        return written;
    }
    void adaptUploadTimes(qint64 writeMs, int timedWrites, bool bluetooth) const
    {
        w->adaptUploadTimes(writeMs, timedWrites, bluetooth);
    }
    bool UpdateUpgradeHistory(int deviceId, int fileType) const
    {
        return w->UpdateUpgradeHistory(deviceId, fileType);
    }

    // Asks a question as the worker's own operations do and returns the answer. Call it on the
    // worker's thread: it waits there until the answering window has answered.
    enum Question { CancelNextConnect, YesNo, YesYesToAllNoNoToAll, YesConfirmation };
    int ask(Question question, const QString &text = QString()) const
    {
        static constexpr WorkerC::Question questions[]
            = {WorkerC::QuestionCancelNextConnect, WorkerC::QuestionYesNo,
               WorkerC::QuestionYesYesToAllNoNoToAll, WorkerC::QuestionYesConfirmation};
        return w->WaitForResponse(questions[question], text);
    }

    // The update-file and version helpers.
    static bool IsTitleLine(const QString &line) { return WorkerC::IsTitleLine(line); }
    static bool IsBlockHeaderLine(const QString &line) { return WorkerC::IsBlockHeaderLine(line); }
    static bool DetectUploadFileType(const QString &titleLine, int &fileType)
    {
        return WorkerC::DetectUploadFileType(titleLine, fileType);
    }
    static bool CompareCodeVersions(const QString &displayText, const QString &c1Text,
                                    const QString &c2Text, int &displayResult, int &c1Result,
                                    int &c2Result)
    {
        return WorkerC::CompareCodeVersions(displayText, c1Text, c2Text, displayResult, c1Result,
                                            c2Result);
    }

private:
    WorkerC *w;
};
