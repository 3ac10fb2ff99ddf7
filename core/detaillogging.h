#pragma once

#include <QLoggingCategory>

// The logging category of detailed diagnostics: the lines written only at a raised message level
// (frame traces of the serial line, the details of each message sent to the support server).
// Write them with qCDebug(detailLogging). The daily diagnostic log leaves them out first when a
// day's file grows large, and keeps the other lines for longer.
Q_DECLARE_LOGGING_CATEGORY(detailLogging)

namespace DetailLogging {
// The category's name, as a message handler sees it in the message's context.
inline constexpr char CategoryName[] = "vy.detail";
} // namespace DetailLogging
