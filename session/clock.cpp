/*
 * A dialog that shows the device's real-time clock under the computer's clock and keeps both up to
 * date. OnInitDialog clears the two labels, asks for a reading at once and starts a one-second
 * timer; each tick asks again unless the worker is busy. Readings come back through
 * DisplayDateTime, which fills both labels. The dialog's size and place are read from the settings
 * in the constructor and saved in the destructor. CommsDisconnected stops the polling, shows a
 * modal message and closes the dialog.
 */
#include "session/clock.h"

#include "core/settingswriter.h"
#include "widgets/ok.h"
#include "device/workerc.h"
#include "ui_clock.h"

#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace {

// The same key is read by the constructor and written by the destructor, so the dialog reopens
// where it was left.
const char GeometryKey[] = "Settings/Geometry Clock";
constexpr int PollMs = 1000;
// Added to the wider of the two buttons' size hints, so both buttons share one width with some
// room to spare.
constexpr int ButtonWidthMargin = 10;
constexpr int MinimumButtonHeight = 40;

} // namespace

Clock::Clock(QWidget *parent) : QDialog(parent), form(new Ui_Clock)
{
    form->setupUi(this);
    // These properties match the attribute rules of the application style sheet, which give the
    // white and yellow looks; the local sheet only adds the picture at the left.
    form->closeBtn->setProperty("BtnWhiteNoIcon", true);
    form->synchroniseBtn->setProperty("BtnYellow", true);
    form->synchroniseBtn->setStyleSheet(QStringLiteral(
        "QPushButton {background-image: url(:/Images/clocksync.png);background-repeat: "
        "no-repeat;background-position: left middle;background-origin: margin}"));
    setStyleSheet(QStringLiteral("QLabel {color: rgb(156, 156, 156)}"));
    const QString clockStyle = QStringLiteral("background-color: black; color: rgb(156, 156, 156)");
    form->pcClock->setStyleSheet(clockStyle);
    form->rbClock->setStyleSheet(clockStyle);
    // On the first opening nothing is stored, so the empty value is ignored and the designer
    // geometry stays.
    restoreGeometry(QSettings().value(QLatin1String(GeometryKey)).toByteArray());
}

Clock::~Clock()
{
    SettingsWriter().settings().setValue(QLatin1String(GeometryKey), saveGeometry());
    delete form;
}

QString Clock::clockText(const QDateTime &dateTime)
{
    // QDateTime::toString uses the C locale's English names, whatever the system's locale.
    return dateTime.toString(QStringLiteral("d MMMM yyyy\nhh:mm:ss")).toUpper();
}

// The labels are cleared so nothing stale shows before the first answer, and the immediate request
// means the first reading does not wait a whole second. The timer is a child of the dialog and is
// deleted with it.
bool Clock::OnInitDialog()
{
    if (traced())
        qDebug().noquote() << "Clock::OnInitDialog()";
    form->pcClock->clear();
    form->rbClock->clear();
    emit ClockReadRTCDateTime();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &Clock::on_timer);
    m_timer->start(PollMs);
    return true;
}

void Clock::on_timer()
{
    // A skipped tick is not retried; the next tick tries again. With no worker set, every tick
    // sends a request.
    if (m_worker && m_worker->isWorkInProgress()) {
        if (traced())
            qDebug().noquote() << "Clock::on_timer() - Blocked by work in progress";
        return;
    }
    emit ClockReadRTCDateTime();
}

void Clock::on_synchroniseBtn_clicked()
{
    emit ClockSynchronise();
}

void Clock::DisplayDateTime(QDateTime rtcDateTime)
{
    const QDateTime pcTime = m_now();
    if (rtcDateTime.isValid()) {
        // Clocks within a second of each other show the same text.
        const qint64 apart = pcTime.secsTo(rtcDateTime);
        form->rbClock->setText(clockText(apart >= -1 && apart <= 1 ? pcTime : rtcDateTime));
    } else {
        form->rbClock->setText(tr("Invalid Date / Time"));
    }
    // m_shownPcTime starts invalid, so the first call always writes the label; after that, the
    // label is rewritten only when the time has changed.
    if (pcTime != m_shownPcTime) {
        m_shownPcTime = pcTime;
        form->pcClock->setText(clockText(pcTime));
    }
}

void Clock::CommsDisconnected()
{
    // m_timer is still null if OnInitDialog was never called.
    if (m_timer)
        m_timer->stop();
    ok message;
    message.setText(tr("Disconnected.  Reconnect and try again."));
    // This icon is not among the resources, so the box keeps the default one.
    message.setWindowIcon(QIcon(QStringLiteral(":/Vy.ico")));
    message.setModal(true);
    message.exec();
    // exec() returns only once the message is closed; the clock dialog then ends as accepted.
    accept();
}

void Clock::on_closeBtn_clicked()
{
    accept();
}

bool Clock::event(QEvent *event)
{
    // Both buttons get the same minimum size. With hints of 80×30 for close and 120×34 for
    // synchronise, both become 130×40; the height comes from the close button's hint and the
    // 40-pixel floor.
    if (event->type() == QEvent::LayoutRequest) {
        const QSize closeHint = form->closeBtn->sizeHint();
        const int width = std::max(closeHint.width(), form->synchroniseBtn->sizeHint().width())
            + ButtonWidthMargin;
        const int height = std::max(closeHint.height(), MinimumButtonHeight);
        for (QWidget *button :
             {static_cast<QWidget *>(form->closeBtn), static_cast<QWidget *>(form->synchroniseBtn)})
            button->setMinimumSize(width, height);
    }
    return QDialog::event(event);
}
