#include "session/transferprogress.h"

#include "core/downloadfolder.h"
#include "core/safefilewriter.h"
#include "widgets/ok.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTextCursor>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace TransferProgress {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TransferProgress", text);
}

// The colour of the text over the filled part of the bar. The bar's blue (rgb(0, 180, 255)) is
// light: white on it reaches only 2.3:1, black 9:1.
const QColor TextOnFilledPart(Qt::black);

// The label laid over a progress bar. Its text is drawn in the label's own colour (white, from
// its style sheet) where it lies over the bar's empty black part, and in black where it lies over
// the filled part, split at the filled part's edge, so that every text reads clearly wherever
// the progress stands: the completion texts over the full bar, the time left over both parts.
class ProgressLabel : public QLabel
{
public:
    explicit ProgressLabel(QProgressBar *bar) : QLabel(bar), m_bar(bar)
    {
        // The split moves with the value even when the text stays the same.
        QObject::connect(bar, &QProgressBar::valueChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (text().isEmpty())
            return;
        QPainter painter(this);
        painter.setFont(font());
        const QRect area = contentsRect();
        const int edge = std::clamp(filledEdge(), 0, width());
        const auto drawPart = [&](const QRect &part, const QColor &colour) {
            if (part.isEmpty())
                return;
            painter.setClipRect(part);
            painter.setPen(colour);
            painter.drawText(area, int(alignment()), text());
        };
        drawPart(QRect(0, 0, edge, height()), TextOnFilledPart);
        drawPart(QRect(edge, 0, width() - edge, height()), palette().color(foregroundRole()));
    }

private:
    // Where the filled part of the bar ends, in this label's coordinates: the bar's style fills
    // its contents rectangle from the left in proportion to the value, in whole pixels.
    int filledEdge() const
    {
        QStyleOptionProgressBar option;
        option.initFrom(m_bar);
        option.minimum = m_bar->minimum();
        option.maximum = m_bar->maximum();
        option.progress = m_bar->value();
        option.state |= QStyle::State_Horizontal;
        const QRect contents
            = m_bar->style()->subElementRect(QStyle::SE_ProgressBarContents, &option, m_bar);
        const qint64 span = qint64(option.maximum) - option.minimum;
        qint64 filled = 0;
        if (span > 0) {
            const qint64 done = qint64(std::clamp(option.progress, option.minimum, option.maximum))
                - option.minimum;
            filled = done * contents.width() / span;
        }
        return contents.left() + int(filled) - x();
    }

    QProgressBar *m_bar;
};

} // namespace

QString minutesSeconds(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString estimatedTimeText(int seconds)
{
    if (seconds == 0)
        return QString();
    return tr("Estimated Time %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString progressText(double fraction, int estimatedSeconds, const QString &completedText)
{
    if (fraction == 1.0)
        return completedText;
    if (estimatedSeconds == 0)
        return QString();
    const int remaining = int(estimatedSeconds * (1.0 - fraction));
    return tr("Remaining Time %1:%2")
        .arg(remaining / 60)
        .arg(remaining % 60, 2, 10, QLatin1Char('0'));
}

void attachLabel(QProgressBar *bar, QObject *receiver, const char *slot)
{
    if (bar->isTextVisible()) {
        bar->setTextVisible(false);
        auto *layout = new QHBoxLayout(bar);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *text = new ProgressLabel(bar);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        text->setStyleSheet(QStringLiteral("color: white"));
        layout->addWidget(text);
    }
    QObject::connect(bar, SIGNAL(valueChanged(int)), receiver, slot);
}

QLabel *label(const QProgressBar *bar)
{
    return bar->findChild<QLabel *>();
}

double fraction(const QProgressBar *bar)
{
    if (bar->maximum() < 1)
        return 0.0;
    return double(bar->value()) / double(bar->maximum());
}

void showEstimate(QProgressBar *bar, int seconds)
{
    if (seconds != 0)
        label(bar)->setText(estimatedTimeText(seconds));
}

void updateLabel(QProgressBar *bar, int estimatedSeconds, const QString &completedText)
{
    label(bar)->setText(progressText(fraction(bar), estimatedSeconds, completedText));
}

void showDownloadButton(QPushButton *button, int state, bool downloadAllowed)
{
    switch (state) {
    case 2:
        button->setText(tr("&ABORT"));
        button->setEnabled(true);
        break;
    case 3:
        button->setText(tr("&ABORTING"));
        button->setEnabled(false);
        break;
    default:
        button->setText(tr("&DOWNLOAD"));
        button->setEnabled(downloadAllowed);
        break;
    }
}

QString downloadButtonStyle()
{
    return QStringLiteral(
        "QPushButton {background-image: url(:/Images/downloadsmall.png);background-repeat: "
        "no-repeat;background-position: left middle;background-origin: margin}"
        "QPushButton:!enabled {background-image: url(:/Images/downloadsmall_disabled.png)}");
}

QString browseButtonStyle()
{
    return QStringLiteral(
        "QPushButton {background-image: url(:/Images/browse.png);background-repeat: "
        "no-repeat;background-position: left middle;background-origin: margin}"
        "QPushButton:!enabled {background-image: url(:/Images/browse_disabled.png)}");
}

void makeFolder(const QString &folder)
{
    if (!folder.isEmpty() && !QDir(folder).exists())
        QDir().mkpath(folder);
}

QString unusableFolderText(const QString &folder)
{
    const QString shown = QDir::toNativeSeparators(folder);
    // The parts of the path still to make, outermost first, below the nearest part that stands.
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    QString standing = absolute;
    QStringList missing;
    while (!QFileInfo::exists(standing) && !QFileInfo(standing).isSymLink()) {
        const QString parent = QFileInfo(standing).path();
        if (parent == standing)
            break;
        missing.prepend(standing);
        standing = parent;
    }
    if (!QFileInfo(standing).isDir()) {
        if (missing.isEmpty())
            return tr("The download folder %1 is not a folder").arg(shown);
        return tr("The download folder %1 cannot be made: %2 is not a folder")
            .arg(shown, QDir::toNativeSeparators(standing));
    }
    for (const QString &part : std::as_const(missing)) {
#ifdef Q_OS_UNIX
        // The system's own reason (no permission, a read-only disk) is worth showing.
        if (::mkdir(QFile::encodeName(part).constData(), 0777) != 0 && errno != EEXIST) {
            const QString reason = qt_error_string(errno);
            return tr("The download folder %1 cannot be made: %2").arg(shown, reason);
        }
#else
        QDir().mkdir(part);
#endif
        if (!QFileInfo(part).isDir())
            return tr("The download folder %1 cannot be made").arg(shown);
    }
    // Written as the download writes its files: a temporary beside a name, which is never
    // committed. A permission check alone would pass everywhere for the administrator.
    SafeFileWriter trial(QDir(absolute).filePath(
        QStringLiteral("download-check-%1")
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
    if (!trial.open())
        return tr("The download folder %1 cannot be written: %2").arg(shown, trial.errorString());
    trial.cancel();
    return QString();
}

QString storedDownloadFolder()
{
    return DownloadFolder::stored();
}

void storeDownloadFolder(const QString &folder)
{
    DownloadFolder::store(folder);
}

QString chooseFolder(QWidget *parent, const QString &start)
{
    return QFileDialog::getExistingDirectory(parent, tr("Select Directory"), start,
                                             QFileDialog::ShowDirsOnly);
}

void appendLine(QPlainTextEdit *edit, const QString &line, bool overwriteLast)
{
    if (overwriteLast && !edit->document()->isEmpty()) {
        // Removes the last line and the line break before it, then puts the user's cursor back.
        edit->setFocus();
        const QTextCursor remembered = edit->textCursor();
        QTextCursor cursor(edit->document());
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.deletePreviousChar();
        edit->setTextCursor(remembered);
    }
    edit->appendPlainText(line);
}

void appendSplitLines(QPlainTextEdit *edit, const QString &message)
{
    const QStringList parts = message.split(QStringLiteral("~~~"), Qt::KeepEmptyParts);
    for (const QString &part : parts)
        edit->appendPlainText(part);
}

void setBusyCursor(const QList<QWidget *> &widgets, bool busy, QWidget *arrowAlways,
                   bool processEvents)
{
    const QCursor cursor(busy ? Qt::WaitCursor : Qt::ArrowCursor);
    for (QWidget *widget : widgets)
        widget->setCursor(cursor);
    if (arrowAlways)
        arrowAlways->setCursor(Qt::ArrowCursor);
    // Lets the new cursor show at once. User input waits: a click that lands here would run a
    // button's slot inside another's.
    if (processEvents)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString disconnectedText()
{
    return tr("Disconnected.  Reconnect and try again.");
}

void showDisconnected(const QString &windowIcon)
{
    ok message;
    message.setText(disconnectedText());
    message.setWindowIcon(QIcon(windowIcon));
    message.setModal(true);
    message.exec();
}

} // namespace TransferProgress
