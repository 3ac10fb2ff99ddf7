#pragma once

// What the session tests share: the real device worker on its thread (WorkerHarness), the serial
// ports the program sees (injected through the port-list seam), and the connection dialog shown
// as the window answering the worker, with its widgets found by object name.

#include "device/serialportlister.h"
#include "resources/vyresources.h"
#include "session/connectdialog.h"
#include "tests/device/workerharness.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simrig.h"

#include <QComboBox>
#include <QMetaMethod>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <iterator>
#include <memory>

namespace SessionRig {

inline QMutex &portsMutex()
{
    static QMutex mutex;
    return mutex;
}

inline QList<SerialPortEntry> &ports()
{
    static QList<SerialPortEntry> list;
    return list;
}

// The ports every listing returns from now on.
inline void setPorts(const QList<SerialPortEntry> &list)
{
    QMutexLocker lock(&portsMutex());
    ports() = list;
}

inline void installPortSource()
{
    SerialPortLister::setSource([] {
        QMutexLocker lock(&portsMutex());
        return ports();
    });
}

// The settings store and the pictures the program uses, and the injected port list.
inline void prepareApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    VyResources::initialise();
    installPortSource();
}

inline SerialPortEntry simulatedPort(const QString &name, const DeviceSimulator &sim)
{
    return {name, QStringLiteral("Simulated rebreather"), sim.portPath()};
}

inline SerialPortEntry silentPort(const QString &name)
{
    return {name, QString(), QStringLiteral("/dev/vy-test-no-such-port-") + name};
}

inline void rememberPort(const QString &location, const QString &name)
{
    QSettings settings;
    settings.setValue(QStringLiteral("Settings/Connect/Com Port"), location);
    settings.setValue(QStringLiteral("Settings/Connect/Com Port Name"), name);
}

inline void seed(DeviceSimulator &sim, const QString &serial, SimRig::Kind kind = SimRig::ColourRig)
{
    SimUnit unit;
    unit.serialNumber = serial;
    SimRig::seedStandard(sim, kind, unit);
}

template<typename T = QPushButton>
T *widget(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

inline QString statusText(QWidget *dialog)
{
    return widget(dialog, "statusBtn")->text();
}

inline QString messages(QWidget *dialog)
{
    return widget<QPlainTextEdit>(dialog, "msgEdit")->toPlainText();
}

// Records the status button's text after each status result the dialog has handled: connected
// after the dialog, so on the same thread its slot has run first.
class StatusTrail : public QObject
{
public:
    StatusTrail(WorkerC *worker, QWidget *dialog)
    {
        connect(worker, &WorkerC::ConnectionStatusResult, this,
                [this, dialog] { texts.append(statusText(dialog)); });
    }
    QStringList texts;
};

// Whether any of the worker's questions still has a receiver. A question asked while none has
// takes its Escape answer at once; one that has a receiver waits for its answer.
inline bool questionsHaveReceivers(WorkerC *worker)
{
    const QMetaMethod questions[] = {
        QMetaMethod::fromSignal(&WorkerC::AskCancelNextConnectQuestion),
        QMetaMethod::fromSignal(&WorkerC::AskYesNoQuestion),
        QMetaMethod::fromSignal(&WorkerC::AskYesYesToAllNoNoToAllQuestion),
        QMetaMethod::fromSignal(&WorkerC::AskYesConfirmation),
        QMetaMethod::fromSignal(&WorkerC::AskYesNoCancelQuestion),
    };
    return std::any_of(std::begin(questions), std::end(questions), [worker](const QMetaMethod &q) {
        return WorkerCTestSeam(worker).hasReceiver(q);
    });
}

// Watches a window that is going away (the connection dialog, the theme designer): when it asks
// the worker to close the port, at the start of its wait for the close, notes whether the
// worker's questions could still reach anybody. Had they, a question the worker asked meanwhile
// would wait for an answer that never comes, and the window's wait would run out instead of
// ending with the close.
class CloseRequestWatch : public QObject
{
public:
    template<typename Window>
    CloseRequestWatch(Window *window, WorkerC *worker)
    {
        connect(
            window, &Window::workerCCloseComPort, this,
            [this, worker] {
                ++closeRequests;
                questionsAnswerable = questionsAnswerable || questionsHaveReceivers(worker);
            },
            Qt::DirectConnection);
    }
    int closeRequests = 0;
    bool questionsAnswerable = false;
};

} // namespace SessionRig
