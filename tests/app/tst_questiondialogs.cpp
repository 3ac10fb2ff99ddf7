// The six question dialogs: the answer each button, key and the close control gives, the typed
// confirmation, the equal buttons of the device-found question, and pictures of all six.

#include "widgets/cancelnextconnect.h"
#include "widgets/ok.h"
#include "widgets/questionanswer.h"
#include "widgets/yesconfirmation.h"
#include "widgets/yesno.h"
#include "widgets/yesnocancel.h"
#include "widgets/yesyestoallnonotoall.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/programlook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A question dialog under test, with a way to read its answer (the `ok` dialog has none).
struct Question
{
    // Owns the dialog, so the dialog is destroyed with the Question. The response lambdas hold a
    // raw pointer to the same dialog, so response may be called only while this still holds it.
    std::unique_ptr<QDialog> dialog;
    // Called after exec() returns to read the answer the dialog recorded. The answers table
    // expects 4 for yes, 5 for no, 1 for cancel and -1 for NotAnswered.
    std::function<int()> response;
};

// Builds one dialog per kind name, each with sample text. An unknown kind leaves dialog null,
// which answers() checks with QVERIFY before using it.
Question makeQuestion(const QString &kind)
{
    Question q;
    if (kind == QLatin1String("CancelNextConnect")) {
        // Has no parent, so the unique_ptr is its only owner.
        auto *d = new CancelNextConnect;
        d->setDeviceDetails(QStringLiteral("Handset on /dev/ttyUSB0\nSerial number 0123456"));
        // Captures the raw pointer, not the unique_ptr, so the lambda still works after the reset
        // on the next line takes ownership.
        q.response = [d] { return d->m_response; };
        q.dialog.reset(d);
    } else if (kind == QLatin1String("ok")) {
        auto *d = new ok;
        d->setText(QStringLiteral("Disconnected.  Reconnect and try again."));
        // This dialog has no answer field, so its rows expect NotAnswered whatever button or key
        // ends it.
        q.response = [] { return int(QuestionAnswer::NotAnswered); };
        q.dialog.reset(d);
    } else if (kind == QLatin1String("YesConfirmation")) {
        // No question is set here; the confirmation's text comes from the form, as
        // typingThenSpaceDisablesAgain checks.
        auto *d = new YesConfirmation;
        q.response = [d] { return d->m_response; };
        q.dialog.reset(d);
    } else if (kind == QLatin1String("YesNo")) {
        auto *d = new YesNo;
        d->setQuestion(QStringLiteral("Are you sure you wish to end this support session?"));
        q.response = [d] { return d->m_response; };
        q.dialog.reset(d);
    } else if (kind == QLatin1String("YesNo, default yes")) {
        auto *d = new YesNo;
        d->setQuestion(QStringLiteral("Set the rebreather's clock to the computer's time?"));
        // Makes YES the button Return presses. That is why this row's Return gives 4 while plain
        // YesNo's Return gives 5.
        d->setDefaultButton(QuestionAnswer::Yes);
        q.response = [d] { return d->m_response; };
        q.dialog.reset(d);
    } else if (kind == QLatin1String("YesNoCancel")) {
        auto *d = new YesNoCancel;
        d->setQuestion(QStringLiteral("The log has been modified.\nDo you want to save it?"));
        q.response = [d] { return d->m_response; };
        q.dialog.reset(d);
    } else if (kind == QLatin1String("YesYesToAllNoNoToAll")) {
        auto *d = new YesYesToAllNoNoToAll;
        // Two lines, so the picture of this dialog shows a question longer than one line.
        d->setQuestion(QStringLiteral("The file 0123456_2026-05-14_0932.uddf exists.\n"
                                      "Do you want to replace it?"));
        q.response = [d] { return d->m_response; };
        q.dialog.reset(d);
    }
    return q;
}

// Gives QDialog's result codes names for the table while keeping their values, so each row
// compares equal to the int from exec().
enum Ending { Accepted = QDialog::Accepted, Rejected = QDialog::Rejected };

} // namespace

class tst_QuestionDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void typedConfirmation_data();
    void typedConfirmation();
    void typingThenSpaceDisablesAgain();
    void defaultButtonIsOneAtATime();
    void cancelNextConnectButtonsShareOneWidth_data();
    void cancelNextConnectButtonsShareOneWidth();
    void pictures_data();
    void pictures();
};

// Applies the program's look, which reports failures as text and returns an empty string on
// success. Stopping here keeps every later test from running under a different look.
void tst_QuestionDialogs::initTestCase()
{
    const QString failures = ProgramLook::apply();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void tst_QuestionDialogs::answers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed"); // typed into the confirmation box first
    QTest::addColumn<QString>("action"); // a button's object name, "Return", "Escape" or "close"
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("ending");

    // A local table keeps each case on one line; the C strings become QStrings when streamed into
    // the columns.
    const struct
    {
        const char *kind;
        const char *typed;
        const char *action;
        int expected;
        Ending ending;
    } rows[] = {
        // CANCEL ends the dialog as accepted; only the answer tells it from CONNECT.
        {"CancelNextConnect", "", "cancelBtn", 1, Accepted},
        {"CancelNextConnect", "", "connectBtn", 3, Accepted},
        {"CancelNextConnect", "", "nextBtn", 2, Accepted},
        {"CancelNextConnect", "", "Return", 1, Accepted}, // no default: the focused first button
        {"CancelNextConnect", "", "Escape", 1, Rejected},
        {"CancelNextConnect", "", "close", 1, Rejected},
        {"ok", "", "okBtn", -1, Accepted},
        {"ok", "", "Return", -1, Accepted},
        {"ok", "", "Escape", -1, Rejected},
        {"ok", "", "close", -1, Rejected},
        {"YesConfirmation", "", "cancelBtn", 5, Rejected},
        {"YesConfirmation", "Yes", "continueBtn", 4, Accepted},
        {"YesConfirmation", "", "Return", 5, Rejected},
        {"YesConfirmation", "yes", "Return", 5, Rejected}, // Return while typing: CANCEL
        {"YesConfirmation", "yes", "Escape", 5, Rejected},
        {"YesConfirmation", "", "close", 5, Rejected},
        {"YesNo", "", "yesBtn", 4, Accepted},
        {"YesNo", "", "noBtn", 5, Rejected},
        {"YesNo", "", "Return", 5, Rejected},
        {"YesNo, default yes", "", "Return", 4, Accepted},
        {"YesNo", "", "Escape", 5, Rejected},
        {"YesNo", "", "close", 5, Rejected},
        {"YesNoCancel", "", "yesBtn", 4, Accepted},
        {"YesNoCancel", "", "noBtn", 5, Rejected},
        {"YesNoCancel", "", "cancelBtn", 1, Rejected},
        {"YesNoCancel", "", "Return", 5, Rejected},
        {"YesNoCancel", "", "Escape", 5, Rejected}, // not 1: only CANCEL answers cancel
        {"YesNoCancel", "", "close", 5, Rejected},
        {"YesYesToAllNoNoToAll", "", "yesBtn", 4, Accepted},
        {"YesYesToAllNoNoToAll", "", "yesToAllBtn", 6, Accepted},
        {"YesYesToAllNoNoToAll", "", "noBtn", 5, Rejected},
        {"YesYesToAllNoNoToAll", "", "noToAllBtn", 7, Rejected},
        {"YesYesToAllNoNoToAll", "", "Return", 5, Rejected},
        {"YesYesToAllNoNoToAll", "", "Escape", 5, Rejected},
        {"YesYesToAllNoNoToAll", "", "close", 5, Rejected},
    };
    for (const auto &row : rows) {
        // Each row's name must be unique. It is built from the kind, the action and any typed
        // text: {"YesConfirmation", "yes", "Escape"} becomes YesConfirmation Escape after "yes",
        // which keeps it apart from the untyped rows.
        const QString name = QStringLiteral("%1 %2%3").arg(
            QLatin1String(row.kind), QLatin1String(row.action),
            *row.typed ? QStringLiteral(" after \"%1\"").arg(QLatin1String(row.typed)) : QString());
        QTest::newRow(qPrintable(name))
            << row.kind << row.typed << row.action << row.expected << int(row.ending);
    }
}

void tst_QuestionDialogs::answers()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QString, action);
    QFETCH(int, expected);
    QFETCH(int, ending);

    // Every kind must start with no answer, so the later comparison shows the action set the
    // answer rather than the constructor.
    Question q = makeQuestion(kind);
    QVERIFY(q.dialog);
    QCOMPARE(q.response(), int(QuestionAnswer::NotAnswered));

    // The steps are queued before exec() because exec() blocks until the dialog closes. Typing is
    // queued first, so Return and Escape arrive with the text already in the box.
    ModalResponder responder;
    if (!typed.isEmpty())
        responder.typeText(QStringLiteral("lineEdit"), typed);
    if (action == QLatin1String("Return"))
        responder.pressKey(Qt::Key_Return);
    else if (action == QLatin1String("Escape"))
        responder.pressKey(Qt::Key_Escape);
    else if (action == QLatin1String("close"))
        responder.closeWindow();
    else
        responder.clickButton(action);

    // Modal, as the program shows these questions.
    q.dialog->setModal(true);
    const int result = q.dialog->exec();

    // Both responder checks come before the answer checks, because an answer is only meaningful if
    // every queued step ran without error.
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    // The answer and the ending are compared separately because they can disagree. For example,
    // CANCEL in CancelNextConnect answers 1 yet ends Accepted.
    QCOMPARE(q.response(), expected);
    QCOMPARE(result, ending);
    // The result stored on the dialog must match what exec() returned.
    QCOMPARE(q.dialog->result(), ending);
    QVERIFY(!q.dialog->isVisible());
}

// These cases show the match ignores case but nothing else: "yEs" enables the button, while "
// yes", "yes ", "yess" and "y e s" do not.
void tst_QuestionDialogs::typedConfirmation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("YES") << "YES" << true;
    QTest::newRow("yEs") << "yEs" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("ye") << "ye" << false;
    QTest::newRow("leading space") << " yes" << false;
    QTest::newRow("trailing space") << "yes " << false;
    QTest::newRow("yess") << "yess" << false;
    QTest::newRow("y e s") << "y e s" << false;
    QTest::newRow("no") << "no" << false;
}

void tst_QuestionDialogs::typedConfirmation()
{
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    // The dialog is never shown; keyClicks sends its events straight to the line edit.
    YesConfirmation dialog;
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    auto *continueBtn = dialog.findChild<QPushButton *>(QStringLiteral("continueBtn"));
    QVERIFY(edit && continueBtn);
    // The button starts disabled with the box empty, so any enabled state later comes from the
    // typing.
    QVERIFY(!continueBtn->isEnabled());
    QTest::keyClicks(edit, text);
    // Confirms every keystroke landed before judging the button, so a failure points at the
    // enabling rule rather than at the input.
    QCOMPARE(edit->text(), text);
    QCOMPARE(continueBtn->isEnabled(), enabled);
}

void tst_QuestionDialogs::typingThenSpaceDisablesAgain()
{
    YesConfirmation dialog;
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    auto *continueBtn = dialog.findChild<QPushButton *>(QStringLiteral("continueBtn"));
    QTest::keyClicks(edit, QStringLiteral("Yes"));
    QVERIFY(continueBtn->isEnabled());
    // "Yes" becomes "Yes ", which no longer matches.
    QTest::keyClick(edit, Qt::Key_Space);
    QVERIFY(!continueBtn->isEnabled());
    // Going back to "Yes" enables the button again, so the state is worked out anew on every edit
    // rather than kept once set.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(continueBtn->isEnabled());
    // The question is fixed by the form.
    auto *question = dialog.findChild<QLabel *>(QStringLiteral("question"));
    QCOMPARE(question->text(),
             QStringLiteral("If you accept the loss of profiles\n\nType 'yes' in this box"));
}

void tst_QuestionDialogs::defaultButtonIsOneAtATime()
{
    YesNo dialog;
    auto *yesBtn = dialog.findChild<QPushButton *>(QStringLiteral("yesBtn"));
    auto *noBtn = dialog.findChild<QPushButton *>(QStringLiteral("noBtn"));
    // As built, NO is the default and YES is not.
    QVERIFY(noBtn->isDefault() && !yesBtn->isDefault());
    dialog.setDefaultButton(QuestionAnswer::Yes);
    QVERIFY(yesBtn->isDefault() && !noBtn->isDefault());
    // Only 4 or 5 move the default; any other answer leaves the previous default in place.
    dialog.setDefaultButton(QuestionAnswer::Cancel); // not 4 or 5: nothing changes
    QVERIFY(yesBtn->isDefault() && !noBtn->isDefault());
    dialog.setDefaultButton(QuestionAnswer::No);
    QVERIFY(noBtn->isDefault() && !yesBtn->isDefault());
}

void tst_QuestionDialogs::cancelNextConnectButtonsShareOneWidth_data()
{
    QTest::addColumn<QString>("cancelText");
    QTest::addColumn<QString>("connectText");
    QTest::addColumn<QString>("nextText");
    // Empty texts keep the buttons' own labels.
    QTest::newRow("as built") << ""
                              << ""
                              << "";
    QTest::newRow("long translation") << "&ABBRECHEN"
                                      << "&VERBINDEN"
                                      << "&NÄCHSTES GERÄT SUCHEN";
    // One long label beside two one-letter ones. All three must still come out equally wide, at
    // the long label's width.
    QTest::newRow("very long connect") << "&C"
                                       << "&CONNECT TO THIS REBREATHER NOW"
                                       << "&N";
}

void tst_QuestionDialogs::cancelNextConnectButtonsShareOneWidth()
{
    QFETCH(QString, cancelText);
    QFETCH(QString, connectText);
    QFETCH(QString, nextText);
    CancelNextConnect dialog;
    QPushButton *buttons[] = {dialog.findChild<QPushButton *>(QStringLiteral("cancelBtn")),
                              dialog.findChild<QPushButton *>(QStringLiteral("connectBtn")),
                              dialog.findChild<QPushButton *>(QStringLiteral("nextBtn"))};
    const QString texts[] = {cancelText, connectText, nextText};
    for (int i = 0; i < 3; ++i) {
        QVERIFY(buttons[i]);
        // Only non-empty texts replace a label.
        if (!texts[i].isEmpty())
            buttons[i]->setText(texts[i]); // as a translation would
    }
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Retries until the layout settles, since the widths can change after the first show.
    QTRY_VERIFY(buttons[0]->width() == buttons[1]->width()
                && buttons[1]->width() == buttons[2]->width());

    // Widest size hint of the three buttons.
    int widest = 0;
    for (QPushButton *b : buttons)
        widest = std::max(widest, b->sizeHint().width());
    for (QPushButton *b : buttons) {
        // Each button's minimum width is the widest hint plus 10 px. For example, hints of 90, 120
        // and 200 give every button a minimum of 210.
        QCOMPARE(b->minimumWidth(), widest + 10);
        QVERIFY(b->width() >= widest + 10);
        // The minimum height is the first button's hint height, raised to at least 40. For
        // example, a hint of 30 gives 40 and a hint of 46 gives 46.
        QCOMPARE(b->minimumHeight(), std::max(buttons[0]->sizeHint().height(), 40));
        QVERIFY(b->height() >= 40);
    }
}

void tst_QuestionDialogs::pictures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    // One row per dialog, with the button that closes it once the picture is taken.
    QTest::newRow("CancelNextConnect") << "CancelNextConnect"
                                       << ""
                                       << "connectBtn";
    QTest::newRow("ok") << "ok"
                        << ""
                        << "okBtn";
    // "yes" is typed first so continueBtn is enabled when it is clicked.
    QTest::newRow("YesConfirmation") << "YesConfirmation"
                                     << "yes"
                                     << "continueBtn";
    QTest::newRow("YesNo") << "YesNo"
                           << ""
                           << "yesBtn";
    QTest::newRow("YesNoCancel") << "YesNoCancel"
                                 << ""
                                 << "cancelBtn";
    QTest::newRow("YesYesToAllNoNoToAll") << "YesYesToAllNoNoToAll"
                                          << ""
                                          << "noToAllBtn";
}

void tst_QuestionDialogs::pictures()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    Question q = makeQuestion(kind);
    // Sets the window icon from the resources before the picture is taken.
    q.dialog->setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    ModalResponder responder;
    if (!typed.isEmpty())
        responder.typeText(QStringLiteral("lineEdit"), typed);
    // The picture is queued before the click, so it shows the dialog still open and, for the
    // confirmation, with its text typed.
    responder.savePicture(kind).clickButton(button);
    q.dialog->setModal(true);
    q.dialog->exec();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    // Exactly one picture was saved for the one savePicture step.
    QCOMPARE(responder.savedPictures().size(), 1);
    // The picture has the dialog widget's own size.
    QCOMPARE(QImage(responder.savedPictures().first()).size(), q.dialog->size());
}

QTEST_MAIN(tst_QuestionDialogs)
#include "tst_questiondialogs.moc"
