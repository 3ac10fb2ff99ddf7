#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The log-file reply of a remote-support session, built on a thread of its own: reading up to
// RemoteSupportDialog::MaxLogReplyLength of files and signing the frame takes seconds, which the
// window's thread must not spend. Requests are built one at a time in the order they were made;
// each ends in built() on the thread that made this object (the window's), unless it was dropped
// by cancel() first. A request dropped while it is being built stops at its next file or chunk,
// read or signed, and nothing of it is delivered; so the destructor, which waits for the thread,
// waits for one chunk at most.
//
// Which files go in is all a request says: the diagnostic folder's own log files (regular files
// with one link, opened without following links), newest first, the newest only or all of them,
// each whole and as stored; a file that would take the frame past its bound, or does not open, is
// left out. A file listed larger than the room left is not opened at all; one that grew after the
// listing is read no further than the room left.
class RemoteSupportLogReply : public QObject
{
    Q_OBJECT

public:
    enum Selector { NewestFile = 0, AllFiles = 1 };
    // The steps of a reply, as a stage observer sees them.
    enum Stage {
        Listing,
        Reading,
        Building,
        Signing,
        RequestBegins,
        RequestQueued,
        HandOverBegins,
        HandedOver
    };
    // Told of each building step when it is done, on the thread that did it, with the bytes it
    // took: the listing of the folder (0), each chunk read from a file, the frame put together
    // (its length), each chunk of the frame signed. Told too, on the thread that made this object,
    // where what that thread does for a reply begins and ends: taking the request (0 both times),
    // and handing the built reply to the receivers of built(), their handling of it included (0,
    // then the frame's length).
    using StageObserver = std::function<void(Stage stage, qint64 bytes)>;

    struct Reply
    {
        quint64 ticket = 0;
        // False when the folder has no log file at all: then no reply frame is sent.
        bool anyFile = false;
        // The signed frame of the reply and the number of files in it.
        QByteArray frame;
        int count = 0;
        QString headerHex;
        // Files left out for their size, by name.
        QStringList tooLarge;
    };

    // `maxLength` bounds the frame.
    explicit RemoteSupportLogReply(qint64 maxLength, QObject *parent = nullptr);
    // Drops what waits, stops the request at work at its next step and ends the thread.
    ~RemoteSupportLogReply() override;

    // Asks for the reply of `selector` (Selector; any other value chooses no file); returns the
    // request's ticket (never 0).
    quint64 request(int selector);
    // Drops every request made so far, built or not.
    void cancel();

    // Watches the steps of the requests made from now on (tests see with it where and how much
    // of the work is done).
    void setStageObserver(StageObserver observer);

signals:
    void built(const RemoteSupportLogReply::Reply &reply);

private:
    struct Job
    {
        quint64 ticket = 0;
        int selector = 0;
        StageObserver observer;
    };
    struct Done
    {
        Reply reply;
        StageObserver observer;
    };

    void run();
    void deliver();
    // The reply as it would be built now, on the calling thread.
    Reply build(const Job &job) const;
    bool dropped(quint64 ticket) const;

    const qint64 m_maxLength;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_waiting;
    std::deque<Done> m_done;
    quint64 m_lastTicket = 0;
    // Requests with a ticket up to this one are dropped.
    std::atomic<quint64> m_cancelledUpTo {0};
    bool m_stopping = false;
    StageObserver m_observer;
    std::thread m_thread;
};
