#pragma once

#include <QObject>

// Ends the program's event loop once the main window has closed, whatever moment the close
// comes at.
//
// Qt's own quit-on-last-window-closed is an edge: it is taken only when the window closes while
// QCoreApplication::exec() runs, and it travels as a posted Quit event that the toolkit drops
// again when a window is shown before it is delivered, and ignores when a window is still
// visible at that point. A close handled before exec() (start-up processes events while the
// splash and the window first appear) asks nothing at all. A request made here is a level
// instead: it is kept until the loop runs and then ends it, and one made while the loop runs
// ends it at once.
class QuitLatch : public QObject
{
    Q_OBJECT

public:
    explicit QuitLatch(QObject *parent = nullptr);

    // Call right before QCoreApplication::exec(): from then on a request ends the loop.
    void armAtLoopStart();

    bool isRequested() const { return m_requested; }

public slots:
    void request();

private:
    void loopStarted();
    void endLoop();

    bool m_requested = false;
    bool m_loopRunning = false;
};
