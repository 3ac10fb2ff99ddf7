#pragma once

#include <QList>
#include <QString>

class QLabel;
class QObject;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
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

// Hides the bar's own text and lays a centred label over it, white over the bar's empty part and
// black over its filled part; the bar's value changes then reach `receiver`'s `slot`.
void attachLabel(QProgressBar *bar, QObject *receiver, const char *slot);
QLabel *label(const QProgressBar *bar);
// Value over maximum; 0 for a bar whose maximum is below 1.
double fraction(const QProgressBar *bar);

// Shows a time estimate on the bar's label; 0 (none) leaves the label as it is.
void showEstimate(QProgressBar *bar, int seconds);
// Sets the label from the bar's value: see progressText.
void updateLabel(QProgressBar *bar, int estimatedSeconds, const QString &completedText);

// The download button of both download dialogs: "&DOWNLOAD" (state 1, enabled as given),
// "&ABORT" (state 2, enabled) or "&ABORTING" (state 3, disabled).
void showDownloadButton(QPushButton *button, int state, bool downloadAllowed);
// Its style sheet, and the one of the folder button of the dive download.
QString downloadButtonStyle();
QString browseButtonStyle();

// The download folder: created with its parents when missing (an empty text names none), and
// chosen with the platform's folder chooser (an empty result when cancelled).
void makeFolder(const QString &folder);
// Before a download reads anything from the unit: makes the folder with its parents when missing
// and tries a write there, as the download's own files are written. Empty when the download can
// write there; else why not, as a line for the message list: the folder cannot be made (a part of
// its path is not a folder, or the system refuses), is not a folder, or cannot be written.
QString unusableFolderText(const QString &folder);
// The folder both download dialogs start with (the user's Documents "/Vy/Vy Log Files" until one
// is stored), and storing it when a download dialog closes.
QString storedDownloadFolder();
void storeDownloadFolder(const QString &folder);
QString chooseFolder(QWidget *parent, const QString &start);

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
