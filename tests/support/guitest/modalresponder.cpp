#include "tests/support/guitest/modalresponder.h"

#include "tests/support/guitest/widgetpicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

namespace {
constexpr int pollIntervalMs = 20;
// Give the window system a moment to activate a new dialog, so that keys reach its focus widget.
constexpr int activationGraceMs = 500;
} // namespace

namespace {

// By object name first; buttons that have none (those of QMessageBox, QColorDialog, ...) by their
// text without the mnemonic marks.
QAbstractButton *findButton(QWidget *dialog, const QString &name)
{
    if (auto *button = dialog->findChild<QAbstractButton *>(name))
        return button;
    const QList<QAbstractButton *> buttons = dialog->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->isVisible() && QString(button->text()).remove(QLatin1Char('&')) == name)
            return button;
    }
    return nullptr;
}

} // namespace

ModalResponder::ModalResponder(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(pollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalResponder::poll);
    m_timer.start();
}

ModalResponder::~ModalResponder() = default;

ModalResponder &ModalResponder::clickButton(const QString &objectName)
{
    addStep([this, objectName](QWidget *dialog) {
        QAbstractButton *button = findButton(dialog, objectName);
        if (!button) {
            m_errors << QStringLiteral("%1 has no button %2")
                            .arg(QString::fromLatin1(dialog->metaObject()->className()),
                                 objectName);
            return;
        }
        if (!button->isEnabled())
            m_errors << QStringLiteral("button %1 is disabled").arg(objectName);
        QTest::mouseClick(button, Qt::LeftButton);
    });
    return *this;
}

ModalResponder &ModalResponder::pressKey(int key, Qt::KeyboardModifiers modifiers)
{
    addStep([key, modifiers](QWidget *dialog) {
        QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(target, Qt::Key(key), modifiers);
    });
    return *this;
}

ModalResponder &ModalResponder::typeText(const QString &objectName, const QString &text)
{
    addStep([this, objectName, text](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(objectName);
        if (!edit) {
            m_errors << QStringLiteral("no line edit %1").arg(objectName);
            return;
        }
        edit->setFocus();
        QTest::keyClicks(edit, text);
    });
    return *this;
}

ModalResponder &ModalResponder::closeWindow()
{
    addStep([](QWidget *dialog) {
        // Through the window, as the title bar's close control does.
        if (QWindow *window = dialog->windowHandle())
            window->close();
        else
            dialog->close();
    });
    return *this;
}

ModalResponder &ModalResponder::savePicture(const QString &name)
{
    addStep([this, name](QWidget *dialog) {
        const QString path = WidgetPicture::save(dialog, name);
        if (path.isEmpty())
            m_errors << QStringLiteral("cannot save the picture %1").arg(name);
        else
            m_pictures << path;
    });
    return *this;
}

ModalResponder &ModalResponder::run(std::function<void(QWidget *)> step)
{
    addStep(std::move(step));
    return *this;
}

ModalResponder &ModalResponder::when(const QString &className)
{
    m_nextClass = className;
    return *this;
}

void ModalResponder::addStep(std::function<void(QWidget *)> step)
{
    m_steps.append(std::move(step));
    m_stepClasses.append(m_nextClass);
    m_nextClass.clear();
}

void ModalResponder::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) {
        m_waitStarted = -1;
        return;
    }
    if (m_stepPending)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_waitStarted < 0)
        m_waitStarted = now;
    const qint64 waited = now - m_waitStarted;

    if (m_steps.isEmpty()) {
        if (waited > m_timeoutMs) {
            record(dialog);
            m_errors << QStringLiteral("unexpected dialog %1 rejected")
                            .arg(QString::fromLatin1(dialog->metaObject()->className()));
            if (auto *d = qobject_cast<QDialog *>(dialog))
                d->reject();
            else
                dialog->close();
            m_waitStarted = -1;
        }
        return;
    }

    // A step meant for another kind of dialog waits; the dialog on show stays as it is.
    const QString className = QString::fromLatin1(dialog->metaObject()->className());
    if (!m_stepClasses.first().isEmpty() && m_stepClasses.first() != className) {
        m_waitStarted = -1;
        return;
    }

    if (QApplication::activeWindow() != dialog && waited < activationGraceMs)
        return;

    if (m_lastDialog != dialog)
        record(dialog);
    m_lastDialog = dialog;
    m_waitStarted = -1;
    // A step may open a nested modal loop (a button that opens another dialog). Qt does not fire
    // a timer again while its own timeout is being handled, so the step runs from the event
    // queue instead, leaving the timer free to answer the nested dialog.
    m_stepPending = true;
    QPointer<QWidget> target(dialog);
    m_stepClasses.removeFirst();
    QMetaObject::invokeMethod(
        this,
        [this, target, step = m_steps.takeFirst()] {
            m_stepPending = false;
            if (target && target->isVisible())
                step(target);
            else
                m_errors << QStringLiteral("a dialog closed before its step ran");
        },
        Qt::QueuedConnection);
}

void ModalResponder::record(QWidget *dialog)
{
    Seen seen;
    seen.className = QString::fromLatin1(dialog->metaObject()->className());
    seen.windowTitle = dialog->windowTitle();
    const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        seen.labels << label->text();
    m_seen << seen;
}
