#ifndef CHARTMOUSE_H
#define CHARTMOUSE_H

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

// Mouse events handed straight to a widget, with exactly the buttons and keys given. Unlike
// QTest's mouse functions they carry no state from earlier tests (last position, click times
// that turn a press into a double click), so a chart sees the same gesture in every row.
namespace ChartMouse {

inline void send(QWidget *widget, QEvent::Type type, const QPoint &pos,
                 Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
        ? Qt::NoButton
        : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

inline void move(QWidget *widget, const QPoint &pos,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    send(widget, QEvent::MouseMove, pos, Qt::NoButton, modifiers);
}

// Press and release at one place.
inline void click(QWidget *widget, const QPoint &pos,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    send(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, modifiers);
    send(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, modifiers);
}

// A click, then the second press as a double click, then its release.
inline void doubleClick(QWidget *widget, const QPoint &pos)
{
    click(widget, pos);
    send(widget, QEvent::MouseButtonDblClick, pos);
    send(widget, QEvent::MouseButtonRelease, pos);
}

// Press at `from`, move to `to` with the button held, release there.
inline void drag(QWidget *widget, const QPoint &from, const QPoint &to,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    send(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
    QMouseEvent moving(QEvent::MouseMove, QPointF(to), QPointF(widget->mapToGlobal(to)),
                       Qt::NoButton, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(widget, &moving);
    send(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, modifiers);
}

} // namespace ChartMouse

#endif // CHARTMOUSE_H
