#ifndef MODALRESPONDER_H
#define MODALRESPONDER_H

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers the modal dialogs a test provokes. The test scripts the answers before it starts the
// code that opens the dialogs; a timer then finds each visible modal dialog in turn and carries
// out the next scripted step on it: press a button, press a key on the focused widget, close it
// through its window's close control, or run a custom function (to type into it, say).
//
// A step that leaves the dialog open (typing, a picture) lets the next step act on the same
// dialog. A dialog that is still open when the script has run out is rejected after the time-out
// and reported as unexpected, so a test can fail but never hang.
class ModalResponder : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QString className;
        QString windowTitle;
        QStringList labels; // texts of the dialog's labels, in child order
    };

    explicit ModalResponder(QObject *parent = nullptr);
    ~ModalResponder() override;

    // The button with this object name or, failing that, with this text (mnemonics removed).
    ModalResponder &clickButton(const QString &objectName);
    ModalResponder &pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    ModalResponder &typeText(const QString &objectName, const QString &text);
    ModalResponder &closeWindow();
    ModalResponder &savePicture(const QString &name);
    ModalResponder &run(std::function<void(QWidget *dialog)> step);
    // The next step acts only on a dialog of this class; other dialogs shown meanwhile are left
    // alone (a dialog that stays open while the one it opens is answered).
    ModalResponder &when(const QString &className);

    // How long a step waits for its dialog, and how long an unscripted dialog may stay open.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    bool allStepsDone() const { return m_steps.isEmpty() && !m_stepPending; }
    QStringList errors() const { return m_errors; }
    QList<Seen> seen() const { return m_seen; }
    QStringList savedPictures() const { return m_pictures; }

private:
    void poll();
    void record(QWidget *dialog);
    void addStep(std::function<void(QWidget *)> step);

    QTimer m_timer;
    QList<std::function<void(QWidget *)>> m_steps;
    QStringList m_stepClasses; // per step: the class it waits for, empty for any
    QString m_nextClass;
    QStringList m_errors;
    QList<Seen> m_seen;
    QStringList m_pictures;
    QPointer<QWidget> m_lastDialog;
    qint64 m_waitStarted = -1;
    bool m_stepPending = false;
    int m_timeoutMs = 5000;
};

#endif // MODALRESPONDER_H
