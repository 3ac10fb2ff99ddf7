#include "app/logdocument.h"

#include "core/deviceids.h"
#include "logmodel/vylog.h"
#include "widgets/questionanswer.h"
#include "widgets/yesno.h"
#include "widgets/yesnocancel.h"

#include <QCoreApplication>

namespace {

template<typename Dialog>
int ask(QWidget *parent, const QString &question)
{
    Dialog dialog(parent);
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setQuestion(question);
    dialog.setModal(true);
    dialog.exec();
    return dialog.m_response;
}

} // namespace

LogDocument::LogDocument(QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_dialogParent(dialogParent)
{
}

LogDocument::~LogDocument() = default;

void LogDocument::request(const QString &fileName)
{
    m_requestedFile = fileName;
    m_loadPending = true;
}

bool LogDocument::acceptResult(const QString &fileName)
{
    if (fileName != m_requestedFile)
        return false;
    m_loadPending = false;
    return true;
}

void LogDocument::show(const QSharedPointer<VyLog> &log)
{
    if (m_log)
        disconnect(m_log.data(), &VyLog::sendModified, this, &LogDocument::setModified);
    m_log = log;
    m_valid = log && log->isLoaded();
    m_hasWarnings = log && !log->warnings().isEmpty();
    m_boosterBattery = boosterBattery(log.data());
    setModified(false);
    // Direct, so that the mark is set by the edit itself and no prompt can miss it.
    if (log)
        connect(log.data(), &VyLog::sendModified, this, &LogDocument::setModified,
                Qt::UniqueConnection);
}

void LogDocument::setModified(bool modified)
{
    m_modified = modified;
    emit modifiedChanged(modified);
}

bool LogDocument::needsSaving() const
{
    return m_log && m_valid && (m_modified || m_log->isModified());
}

bool LogDocument::save(bool anonymise)
{
    m_copyFailed = false;
    if (!m_log)
        return false;
    const auto write = [this](bool anonymous) {
        return m_save ? m_save(*m_log, anonymous) : m_log->saveFile(anonymous);
    };
    // The log's own file always takes the edits; the anonymised copy beside it is an extra for
    // sharing and says nothing about whether the edits are safe, but its failure is kept for
    // the window to report.
    const bool saved = write(false);
    if (anonymise)
        m_copyFailed = !write(true);
    return saved;
}

LogDocument::CloseResult LogDocument::close(bool allowCancel, bool anonymise)
{
    if (!needsSaving())
        return CloseResult::NothingToSave;

    const QString question = QCoreApplication::translate(
        "MainWindow", "The dive information has been changed\n\nDo you wish to save the data?");
    const int answer = allowCancel ? ask<YesNoCancel>(m_dialogParent, question)
                                   : ask<YesNo>(m_dialogParent, question);
    if (answer == QuestionAnswer::Yes) {
        // A failed save keeps the edits and the mark, and stops the caller.
        if (!save(anonymise))
            return CloseResult::SaveFailed;
        setModified(false);
        return CloseResult::Saved;
    }
    if (answer == QuestionAnswer::No) {
        // Let the log go before the worker may drop it, so nothing draws a discarded log.
        show(QSharedPointer<VyLog>());
        return CloseResult::Discarded;
    }
    return CloseResult::Cancelled;
}

bool LogDocument::boosterBattery(const VyLog *log)
{
    return log && log->memoryImage().sysInfoBit6(DeviceIds::ColourDisplay);
}
