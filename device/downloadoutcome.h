#pragma once

#include <QString>

// How a download's result (`WorkerC::DownloadDownloadResult`) tells an abort: a success whose
// message is the abort's text. Both download generations send it, and both download dialogs know
// an abort by this one rule: a success with any other message (a memory with nothing in it) is
// no abort, nor is a failure, even one that an abort cut short.
namespace DownloadOutcome {

inline QString abortedText()
{
    return QStringLiteral("Download aborted");
}

inline bool isAborted(bool result, const QString &message)
{
    return result && message == abortedText();
}

} // namespace DownloadOutcome
