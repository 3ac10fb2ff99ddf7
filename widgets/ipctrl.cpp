/*
 * An IPv4 address entry made of octetCount line editors separated by dot labels, each editor
 * limited by a validator to 0 to 255. An event filter on the editors moves the focus between them
 * on arrow keys, Backspace, full stops, commas and a leading zero, then emits signalTextChanged.
 * That signal is queued to slotTextChanged, which steps on after a third digit and emits ipChanged
 * with the joined address.
 */
#include "widgets/ipctrl.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {
// 0 to 255 without leading zeros.
constexpr char octetPattern[] = "^(0|[1-9]|[1-9][0-9]|1[0-9][0-9]|2([0-4][0-9]|5[0-5]))$";
constexpr int octetDigits = 3;
constexpr int widestControl = 200;
} // namespace

IPCtrl::IPCtrl(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setMaximumWidth(widestControl);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 0);
    layout->setSpacing(0);

    // One expression serves every validator, and each validator is owned by its editor.
    const QRegularExpression octet(QString::fromLatin1(octetPattern));
    for (int i = 0; i < octetCount; ++i) {
        if (i != 0) {
            auto *dot = new QLabel(QStringLiteral("."), this);
            dot->setStyleSheet(QStringLiteral("background: white"));
            layout->addWidget(dot);
        }
        auto *edit = new QLineEdit(this);
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        edit->setValidator(new QRegularExpressionValidator(octet, edit));
        // The frame sees the editors' key presses before the editors do.
        edit->installEventFilter(this);
        // The editors share any extra width equally; the dots keep their natural width.
        layout->addWidget(edit, 1);
        m_octets[i] = edit;
    }

    // Queued, so that the slot sees the editor after it has handled the key.
    connect(this, &IPCtrl::signalTextChanged, this, &IPCtrl::slotTextChanged, Qt::QueuedConnection);
}

// Empty editors still give their dots: with four octets, an empty control reads "...".
QString IPCtrl::text() const
{
    QStringList parts;
    for (const QLineEdit *edit : m_octets)
        parts << edit->text();
    return parts.join(QLatin1Char('.'));
}

// Missing parts leave editors empty and extra parts are dropped, so "10.0" fills two editors and
// clears the rest. setText does not go through the validators.
void IPCtrl::setText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    for (int i = 0; i < octetCount; ++i)
        m_octets[i]->setText(i < parts.size() ? parts.at(i) : QString());
}

void IPCtrl::slotTextChanged(QLineEdit *pEdit)
{
    const int index = octetIndex(pEdit);
    if (index >= 0) {
        const QString octet = pEdit->text();
        // Three digits count only with the cursor at the end, so editing inside a full octet does
        // not jump on. A lone 0 also steps on, since no digit may follow a leading zero.
        const bool full = octet.size() == octetDigits && pEdit->cursorPosition() == octetDigits;
        if ((full || octet == QLatin1String("0")) && index + 1 < octetCount) {
            m_octets[index + 1]->setFocus();
            m_octets[index + 1]->selectAll();
        }
    }
    emit ipChanged(text());
}

// Never consumes an event: every key still reaches the editor after the handling here.
bool IPCtrl::eventFilter(QObject *watched, QEvent *event)
{
    const int index = octetIndex(watched);
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);

    QLineEdit *edit = m_octets[index];
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    const bool first = index == 0;
    const bool last = index == octetCount - 1;
    const bool empty = edit->text().isEmpty();

    switch (keyEvent->key()) {
    case Qt::Key_Left:
        if (edit->cursorPosition() == 0 && !first) {
            // Returning here skips signalTextChanged. The key still reaches this editor, where
            // Left at position 0 changes nothing.
            moveToPrevious(index);
            return false;
        }
        break;
    case Qt::Key_Right:
        // An empty octet passes Right on at once, since its cursor has nowhere to go.
        if ((empty || edit->cursorPosition() == edit->text().size()) && !last) {
            moveToNext(index);
            return false;
        }
        break;
    case Qt::Key_Backspace:
        // Moves to the end of the previous octet without deleting; the next Backspace deletes
        // there.
        if ((empty || edit->cursorPosition() == 0) && !first) {
            moveToPrevious(index);
            return false;
        }
        break;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        // Not from an empty octet: after three digits the focus has already stepped on by
        // itself, and the full stop a user types next must not skip an octet.
        if (!last && !empty) {
            moveToNext(index);
            return false;
        }
        break;
    case Qt::Key_0:
        // A zero in an empty octet is written here and the focus moves on, since nothing may
        // follow a leading 0.
        if (empty || edit->text() == QLatin1String("0")) {
            edit->setText(QStringLiteral("0"));
            if (!last)
                moveToNext(index);
        }
        break;
    default:
        break;
    }
    // Reached also for keys the editor refuses, so ipChanged can repeat an unchanged address.
    emit signalTextChanged(edit);
    return false;
}

// Returns -1 for any object that is not one of the editors, such as a dot label.
int IPCtrl::octetIndex(const QObject *object) const
{
    for (int i = 0; i < octetCount; ++i) {
        if (m_octets[i] == object)
            return i;
    }
    return -1;
}

void IPCtrl::moveToNext(int index)
{
    QLineEdit *next = m_octets[index + 1];
    next->setFocus(Qt::OtherFocusReason);
    next->setCursorPosition(0);
    // Selecting after placing the cursor means typing replaces the whole octet.
    next->selectAll();
}

void IPCtrl::moveToPrevious(int index)
{
    QLineEdit *previous = m_octets[index - 1];
    previous->setFocus();
    // With the cursor at the end, Backspace then deletes the last digit.
    previous->setCursorPosition(previous->text().size());
}
