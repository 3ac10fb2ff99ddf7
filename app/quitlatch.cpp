#include "app/quitlatch.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

QuitLatch::QuitLatch(QObject *parent) : QObject(parent) { }

void QuitLatch::armAtLoopStart()
{
    // A queued call runs once events are processed again. Nothing but exec() does that after
    // this point, but should anything process events first, the call sees no running loop and
    // waits for the next turn.
    QTimer::singleShot(0, this, &QuitLatch::loopStarted);
}

void QuitLatch::request()
{
    m_requested = true;
    if (m_loopRunning)
        endLoop();
}

void QuitLatch::loopStarted()
{
    if (QThread::currentThread()->loopLevel() == 0) {
        armAtLoopStart();
        return;
    }
    m_loopRunning = true;
    if (m_requested)
        endLoop();
}

void QuitLatch::endLoop()
{
    // exit() rather than quit(): a GUI application's quit() first asks every window to close and
    // is refused while one stays open (a splash, a question), which would lose this request.
    // Once ended, the loop is not ended again by a later request (one made from a question asked
    // after the loop, which must get its answer).
    m_loopRunning = false;
    QCoreApplication::exit(0);
}
