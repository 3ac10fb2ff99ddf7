#pragma once

#include "device/logbookrecord.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QEventLoop;

// The colour display's log book as the last log-book read found it: one LogBookRecord per dive,
// newest first, with the dive's selection for download. The worker fills it on its own thread; the
// download dialog reads it and changes the selection from the GUI thread while the worker is idle.
// A ping that finds the link gone clears it, so every access takes the log book's own mutex, and
// callers on the GUI thread never keep a record pointer across an event-loop turn.
class LogBookV2 : public QObject
{
    Q_OBJECT

public:
    explicit LogBookV2(QObject *parent = nullptr);
    ~LogBookV2() override;

    int AddRecord();
    void Clear();
    int Count() const;
    // Null outside 0 .. Count() - 1. Valid until the next Clear: for the worker's own thread,
    // which alone clears the list.
    LogBookRecord *GetRecord(int index) const;
    // Copies taken under the log book's lock: what other threads read. Empty outside
    // 0 .. Count() - 1.
    std::optional<LogBookRecord> RecordAt(int index) const;
    std::vector<LogBookRecord> Records() const;

    bool SetRecordData(int index, const unsigned char *block, int entry);
    bool SetRecordSource(int index, int source);
    bool SetRecordPrefix(int index, const QString &prefix);
    bool GetRecordDetails(int index, int &diveNumber, QDateTime &start, int &duration,
                          double &depth, QString &fileName, bool &complete) const;
    bool SetOnPc(int index, bool onPc);

    bool IsSelected(int diveNumber) const;
    // A dive may be ticked whatever became of it; the download then tells why it was not saved.
    bool SetSelected(int diveNumber, bool selected);
    // All dives, and the new ones (those without a file in the download folder). Both pass over
    // a dive whose log the unit no longer holds (not available): it can never be downloaded, and
    // offering it would make every download fail.
    bool SelectAll();
    bool ClearSelection();
    bool SelectNew();
    bool AnySelected() const;

    void DumpSummary() const;
    // Makes the file names unique and asks about the selected dives whose files exist already.
    // Runs on the GUI thread; waits for each answer in a nested event loop. True if a selection
    // was cleared.
    bool ConfirmOverwrites();

    void SetMessageLevel(int level) { m_messageLevel = level; }
    std::recursive_mutex &Mutex() const { return m_mutex; }

signals:
    void askYesNoQuestion(QString question);
    void askYesYesToAllNoNoToAllQuestion(QString question);

public slots:
    void responseYesNoQuestion(int response);
    void responseYesYesToAllNoNoToAllQuestion(int response);

private:
    enum QuestionKind { YesNoKind, FourButtonKind };
    int ask(QuestionKind kind, const QString &question);
    void answered(std::atomic<int> &answer, int response);
    void logFileNames(const char *title) const;

    // A standard mutex rather than QRecursiveMutex: its locking is visible to ThreadSanitizer.
    mutable std::recursive_mutex m_mutex;
    std::vector<std::unique_ptr<LogBookRecord>> m_records;
    // Bumped by Clear, so a question that spans a Clear does not touch the new list.
    quint64 m_generation = 0;
    std::atomic<int> m_messageLevel {0};
    std::atomic<int> m_responseYesNo {0};
    std::atomic<int> m_responseYesYesToAllNoNoToAll {0};
    QEventLoop *m_waitLoop = nullptr; // guarded by m_mutex; lives on the asking thread
};
