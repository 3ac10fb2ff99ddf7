#pragma once

#include <QDateTime>
#include <QDialog>

#include <functional>

class QEvent;
class QTimer;
class Ui_Clock;
class WorkerC;

// The rebreather's real-time clock beside the computer's, read once a second while the device
// worker is free, and a button that sets the device clock from the computer's. It closes itself
// with a message when the link is lost.
class Clock : public QDialog
{
    Q_OBJECT

public:
    explicit Clock(QWidget *parent = nullptr);
    ~Clock() override;

    void setWorker(WorkerC *worker) { m_worker = worker; }
    void setMessageLevel(int messageLevel) { m_messageLevel = messageLevel; }
    // Starts the reading; the opener calls it once, just before exec().
    bool OnInitDialog();

    // The computer's clock; tests put one of their own in its place.
    using TimeSource = std::function<QDateTime()>;
    void setTimeSource(TimeSource now) { m_now = std::move(now); }

    // "d MMMM yyyy\nhh:mm:ss" in upper case, with English month names whatever the locale.
    static QString clockText(const QDateTime &dateTime);

signals:
    void ClockReadRTCDateTime();
    void ClockSynchronise();

public slots:
    void DisplayDateTime(QDateTime rtcDateTime);
    void CommsDisconnected();

protected:
    bool event(QEvent *event) override;

private slots:
    void on_closeBtn_clicked();
    void on_synchroniseBtn_clicked();
    void on_timer();

private:
    friend class tst_ClockDialog;

    bool traced() const { return m_messageLevel >= 1; }

    WorkerC *m_worker = nullptr;
    int m_messageLevel = 0;
    Ui_Clock *form;
    QTimer *m_timer = nullptr;
    QDateTime m_shownPcTime;
    TimeSource m_now = [] { return QDateTime::currentDateTime(); };
};
