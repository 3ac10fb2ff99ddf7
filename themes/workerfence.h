#pragma once

#include <QObject>

// Tells when the device worker has finished what was asked of it so far. It lives on the
// worker's thread: a ping queued to it runs after every request queued before it, and a result
// those requests sent reaches the asker before the pong does.
class WorkerFence : public QObject
{
    Q_OBJECT

public slots:
    void ping() { emit pong(); }

signals:
    void pong();
};
