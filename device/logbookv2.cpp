/*
 * Holds the downloaded log book as a list of LogBookRecord objects behind one mutex, so threads
 * can fill, read and select records side by side. AddRecord appends an empty record and the
 * SetRecord calls fill it by index, while the selection calls find records by dive number.
 * ConfirmOverwrites first makes every file name distinct, then asks through signals and a local
 * event loop (ask) whether each selected dive already on the PC may be overwritten. The response
 * slots store the answer and quit that loop. Clear raises a generation counter so a question left
 * open across a Clear can notice it.
 */
#include "device/logbookv2.h"

#include "core/questionanswer.h"

#include <QDebug>
#include <QEventLoop>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QSet>

LogBookV2::LogBookV2(QObject *parent) : QObject(parent) { }

LogBookV2::~LogBookV2() = default;

int LogBookV2::AddRecord()
{
    QMutexLocker lock(&m_mutex);
    m_records.push_back(std::make_unique<LogBookRecord>());
    // The returned index is what the SetRecord calls and GetRecord take.
    return int(m_records.size()) - 1;
}

void LogBookV2::Clear()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
    // ConfirmOverwrites compares this counter across a question to notice that the list was
    // replaced.
    ++m_generation;
}

int LogBookV2::Count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_records.size());
}

// The record belongs to the list and Clear destroys it, so the pointer must not be kept past a
// Clear.
LogBookRecord *LogBookV2::GetRecord(int index) const
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= int(m_records.size()))
        return nullptr;
    return m_records[size_t(index)].get();
}

std::optional<LogBookRecord> LogBookV2::RecordAt(int index) const
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= int(m_records.size()))
        return std::nullopt;
    // A copy made under the lock, so it stays usable after a Clear.
    return *m_records[size_t(index)];
}

std::vector<LogBookRecord> LogBookV2::Records() const
{
    QMutexLocker lock(&m_mutex);
    std::vector<LogBookRecord> rows;
    rows.reserve(m_records.size());
    for (const std::unique_ptr<LogBookRecord> &record : m_records)
        rows.push_back(*record);
    return rows;
}

bool LogBookV2::SetRecordData(int index, const unsigned char *block, int entry)
{
    QMutexLocker lock(&m_mutex);
    LogBookRecord *record = GetRecord(index);
    // False both for an unknown index and for an entry index SetData refuses.
    return record && record->SetData(block, entry);
}

bool LogBookV2::SetRecordSource(int index, int source)
{
    QMutexLocker lock(&m_mutex);
    LogBookRecord *record = GetRecord(index);
    if (!record)
        return false;
    record->SetSource(source);
    return true;
}

bool LogBookV2::SetRecordPrefix(int index, const QString &prefix)
{
    QMutexLocker lock(&m_mutex);
    LogBookRecord *record = GetRecord(index);
    if (!record)
        return false;
    record->SetPrefix(prefix);
    return true;
}

bool LogBookV2::GetRecordDetails(int index, int &diveNumber, QDateTime &start, int &duration,
                                 double &depth, QString &fileName, bool &complete) const
{
    QMutexLocker lock(&m_mutex);
    const LogBookRecord *record = GetRecord(index);
    if (!record)
        return false;
    diveNumber = record->DiveNumber();
    start = record->Start();
    // The duration is cut to whole seconds.
    duration = int(record->Duration());
    depth = record->Depth();
    fileName = record->FileName();
    complete = record->IsComplete();
    return true;
}

bool LogBookV2::SetOnPc(int index, bool onPc)
{
    QMutexLocker lock(&m_mutex);
    LogBookRecord *record = GetRecord(index);
    if (!record)
        return false;
    record->SetOnPc(onPc);
    return true;
}

// Only the first record with that dive number counts.
bool LogBookV2::IsSelected(int diveNumber) const
{
    QMutexLocker lock(&m_mutex);
    for (const auto &record : m_records) {
        if (record->DiveNumber() == diveNumber)
            return record->IsSelected();
    }
    return false;
}

bool LogBookV2::SetSelected(int diveNumber, bool selected)
{
    QMutexLocker lock(&m_mutex);
    for (const auto &record : m_records) {
        if (record->DiveNumber() == diveNumber) {
            // False means nothing changed, also when no record has that number.
            if (record->IsSelected() == selected)
                return false;
            record->SetSelected(selected);
            return true;
        }
    }
    return false;
}

bool LogBookV2::SelectAll()
{
    QMutexLocker lock(&m_mutex);
    bool changed = false;
    for (const auto &record : m_records) {
        // Records not available stay unselected.
        if (!record->IsSelected() && record->IsAvailable()) {
            record->SetSelected(true);
            changed = true;
        }
    }
    return changed;
}

bool LogBookV2::ClearSelection()
{
    QMutexLocker lock(&m_mutex);
    bool changed = false;
    for (const auto &record : m_records) {
        if (record->IsSelected()) {
            record->SetSelected(false);
            changed = true;
        }
    }
    return changed;
}

bool LogBookV2::SelectNew()
{
    QMutexLocker lock(&m_mutex);
    bool changed = false;
    for (const auto &record : m_records) {
        // Afterwards exactly the available records not on the PC are selected.
        const bool wanted = !record->IsOnPc() && record->IsAvailable();
        if (record->IsSelected() != wanted) {
            record->SetSelected(wanted);
            changed = true;
        }
    }
    return changed;
}

bool LogBookV2::AnySelected() const
{
    QMutexLocker lock(&m_mutex);
    for (const auto &record : m_records) {
        if (record->IsSelected())
            return true;
    }
    return false;
}

void LogBookV2::DumpSummary() const
{
    QMutexLocker lock(&m_mutex);
    qDebug().noquote() << "Summary of stored log book";
    for (const auto &record : m_records)
        qDebug().noquote() << record->SummaryText();
}

// Takes no lock; ConfirmOverwrites calls it while holding m_mutex.
void LogBookV2::logFileNames(const char *title) const
{
    qDebug().noquote() << title;
    for (const auto &record : m_records)
        qDebug().noquote() << record->FileName();
}

bool LogBookV2::ConfirmOverwrites()
{
    QMutexLocker lock(&m_mutex);
    logFileNames("Raw file date times");
    QSet<QString> names;
    for (const auto &record : m_records) {
        QString name = record->FileName();
        // Two dives starting in the same second: the second becomes "_001"; a third tries its
        // plain name, then "_001", then takes "_002".
        while (names.contains(name))
            name = record->NextFileName();
        names.insert(name);
    }
    logFileNames("Processed file date times");

    int onPcCount = 0;
    for (const auto &record : m_records) {
        if (record->IsSelected() && record->IsOnPc())
            ++onPcCount;
    }
    // With no selected dive on the PC nothing is asked and nothing cleared.
    if (onPcCount == 0)
        return false;

    const quint64 generation = m_generation;
    bool cleared = false;
    bool yesToAll = false;
    bool noToAll = false;
    // After Yes to all, the loop ends and the remaining records keep their selection.
    for (size_t i = 0; i < m_records.size() && !yesToAll; ++i) {
        LogBookRecord *record = m_records[i].get();
        if (!record->IsSelected() || !record->IsOnPc())
            continue;
        if (noToAll) {
            record->SetSelected(false);
            cleared = true;
            continue;
        }
        const QString question = record->FileName() + QLatin1Char(' ')
            + tr("already exists.\n\nDo you wish to overwrite it?");
        // The question is answered through the worker thread while this thread keeps its events
        // running; the list may not be held meanwhile, since the ping may clear it.
        lock.unlock();
        // A single candidate gets a yes/no question, several get the four-button one.
        const int answer = ask(onPcCount == 1 ? YesNoKind : FourButtonKind, question);
        lock.relock();
        // The records may already be destroyed, so the loop stops without touching record.
        if (generation != m_generation)
            break; // the log book was read again or cleared while the question was open
        if (onPcCount == 1) {
            // In the single case any answer other than No keeps the dive selected.
            if (answer == QuestionAnswer::No) {
                record->SetSelected(false);
                cleared = true;
            }
            continue;
        }
        switch (answer) {
        case QuestionAnswer::Yes:
            break;
        case QuestionAnswer::YesToAll:
            yesToAll = true;
            break;
        case QuestionAnswer::NoToAll:
            noToAll = true;
            record->SetSelected(false);
            cleared = true;
            break;
        default: // no, and anything a closed dialog gives
            record->SetSelected(false);
            cleared = true;
            break;
        }
    }
    return cleared;
}

int LogBookV2::ask(QuestionKind kind, const QString &question)
{
    // Each kind of question has its own answer, so an answer to one never ends the wait for the
    // other.
    std::atomic<int> &answer = kind == YesNoKind ? m_responseYesNo : m_responseYesYesToAllNoNoToAll;
    const QMetaMethod signal = kind == YesNoKind
        ? QMetaMethod::fromSignal(&LogBookV2::askYesNoQuestion)
        : QMetaMethod::fromSignal(&LogBookV2::askYesYesToAllNoNoToAllQuestion);
    // Without anybody to relay the question it takes the answer that closing the dialog gives.
    if (!isSignalConnected(signal))
        return QuestionAnswer::No;

    // 0 stands for no answer yet; answered never stores 0.
    answer.store(0);
    QEventLoop loop;
    {
        QMutexLocker lock(&m_mutex);
        // The loop is published under the mutex, so answered on another thread sees either this
        // loop or null.
        m_waitLoop = &loop;
    }
    if (kind == YesNoKind)
        emit askYesNoQuestion(question);
    else
        emit askYesYesToAllNoNoToAllQuestion(question);
    // An answer that came before the loop runs has posted its wake-up already; exec() takes it.
    if (answer.load() == 0)
        loop.exec();
    {
        QMutexLocker lock(&m_mutex);
        m_waitLoop = nullptr;
    }
    return answer.load();
}

void LogBookV2::answered(std::atomic<int> &answer, int response)
{
    // An answer of 0 would look like no answer at all.
    answer.store(response == 0 ? QuestionAnswer::No : response);
    QMutexLocker lock(&m_mutex);
    if (m_waitLoop)
        QMetaObject::invokeMethod(m_waitLoop, &QEventLoop::quit, Qt::QueuedConnection);
}

void LogBookV2::responseYesNoQuestion(int response)
{
    answered(m_responseYesNo, response);
}

void LogBookV2::responseYesYesToAllNoNoToAllQuestion(int response)
{
    answered(m_responseYesYesToAllNoNoToAll, response);
}
