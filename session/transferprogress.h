#pragma once

#include <QList>
#include <QString>

class QLabel;
class QObject;
class QPlainTextEdit;
class QProgressBar;
class QWidget;

// What the download and upload dialogs share: the label laid over the progress bar with its time
// and completion texts, the message list, the busy cursor and the message shown when the link to
// the rebreather is lost.
namespace TransferProgress {

// "m:ss": whole minutes without leading zeros, seconds as two digits.
QString minutesSeconds(int seconds);
// "Estimated Time m:ss"; empty for 0 (no estimate, the label keeps its text).
QString estimatedTimeText(int seconds);
// The label's text at a bar fraction: `completedText` at exactly 1.0, else the time remaining
// from the estimate ("Remaining Time m:ss"), else nothing.
QString progressText(double fraction, int estimatedSeconds, const QString &completedText);

// Hides the bar's own text and lays a centred white label over it; the bar's value changes
// then reach `receiver`'s `slot`.
void attachLabel(QProgressBar *bar, QObject *receiver, const char *slot);
QLabel *label(const QProgressBar *bar);
// Value over maximum; 0 for a bar whose maximum is below 1.
double fraction(const QProgressBar *bar);

// Appends a message as a new last line; with `overwriteLast` the last line is removed first.
void appendLine(QPlainTextEdit *edit, const QString &line, bool overwriteLast = false);
// Splits at every "~~~" (empty parts kept) and appends each part as a line.
void appendSplitLines(QPlainTextEdit *edit, const QString &message);

// The wait cursor (or the arrow) on these widgets; `arrowAlways` keeps the arrow in any case.
// With `processEvents` the pending events other than user input are handled afterwards.
void setBusyCursor(const QList<QWidget *> &widgets, bool busy, QWidget *arrowAlways,
                   bool processEvents);

// The modal "Disconnected.  Reconnect and try again." message, with the given window icon.
void showDisconnected(const QString &windowIcon);
QString disconnectedText();

} // namespace TransferProgress
