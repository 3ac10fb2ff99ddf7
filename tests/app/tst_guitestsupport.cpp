// The GUI test support itself: the modal responder follows its script across several and nested
// dialogs and never lets an unscripted dialog hang a test; the URL catcher and the picture saver
// do what the other GUI tests rely on.

#include "widgets/ok.h"
#include "widgets/questionanswer.h"
#include "widgets/yesno.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/urlcatcher.h"
#include "tests/support/guitest/widgetpicture.h"

#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// What a caller of the question dialogs does: ask, then tell the answer in a message.
int askThenTell()
{
    // Each exec() blocks in its own event loop, so the ok box below only exists once the YesNo has
    // closed. A responder has to answer the two dialogs one after the other, not both at once.
    YesNo question;
    question.setQuestion(QStringLiteral("Replace the file?"));
    question.setModal(true);
    question.exec();
    // The answer is read after exec() returns. Any value other than QuestionAnswer::Yes, a
    // rejected dialog included, leads to the "Kept." message.
    const int answer = question.m_response;
    ok message;
    message.setText(answer == QuestionAnswer::Yes ? QStringLiteral("Replaced.")
                                                  : QStringLiteral("Kept."));
    message.setModal(true);
    message.exec();
    return answer;
}

} // namespace

class tst_GuiTestSupport : public QObject
{
    Q_OBJECT

private slots:
    void followsScriptAcrossDialogs();
    void answersNestedDialogs();
    void pressesButtonsByText();
    void rejectsUnscriptedDialog();
    void reportsMissingButton();
    void catchesUrls();
    void savesPicturesWhereAsked();
    void windowTestArgumentsKeepFunctionNamesFromTheWindow_data();
    void windowTestArgumentsKeepFunctionNamesFromTheWindow();
};

void tst_GuiTestSupport::followsScriptAcrossDialogs()
{
    ModalResponder responder;
    // The steps follow the order the dialogs appear. The button named "yesBtn" answers the YesNo,
    // then Return closes the ok box that follows it.
    responder.clickButton(QStringLiteral("yesBtn")).pressKey(Qt::Key_Return);
    QCOMPARE(askThenTell(), int(QuestionAnswer::Yes));
    QVERIFY(responder.allStepsDone());
    QVERIFY(responder.errors().isEmpty());
    // One entry is recorded for each dialog shown, in the order shown, with its class name and the
    // texts of its labels. The two entries here let the test check both the question and the
    // answer message.
    const QList<ModalResponder::Seen> seen = responder.seen();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).className, QStringLiteral("YesNo"));
    QVERIFY(seen.at(0).labels.contains(QStringLiteral("Replace the file?")));
    QCOMPARE(seen.at(1).className, QStringLiteral("ok"));
    QVERIFY(seen.at(1).labels.contains(QStringLiteral("Replaced.")));
}

void tst_GuiTestSupport::answersNestedDialogs()
{
    QDialog outer;
    auto *layout = new QVBoxLayout(&outer);
    auto *openBtn = new QPushButton(QStringLiteral("Open"), &outer);
    openBtn->setObjectName(QStringLiteral("openBtn"));
    auto *doneBtn = new QPushButton(QStringLiteral("Done"), &outer);
    doneBtn->setObjectName(QStringLiteral("doneBtn"));
    layout->addWidget(openBtn);
    layout->addWidget(doneBtn);
    // Captured by reference, because the lambda runs a nested exec() while the outer dialog's own
    // exec() is still running.
    int innerAnswer = 0;
    connect(openBtn, &QPushButton::clicked, &outer, [&] {
        YesNo inner;
        inner.setModal(true);
        inner.exec();
        innerAnswer = inner.m_response;
    });
    connect(doneBtn, &QPushButton::clicked, &outer, &QDialog::accept);

    ModalResponder responder;
    // The script crosses nesting levels. "openBtn" is on the outer dialog, "noBtn" is on the YesNo
    // it opens, and "doneBtn" is back on the outer dialog once the inner one has closed.
    responder.clickButton(QStringLiteral("openBtn"))
        .clickButton(QStringLiteral("noBtn"))
        .clickButton(QStringLiteral("doneBtn"));
    outer.setModal(true);
    QCOMPARE(outer.exec(), int(QDialog::Accepted));
    QCOMPARE(innerAnswer, int(QuestionAnswer::No));
    QVERIFY(responder.allStepsDone());
    QVERIFY(responder.errors().isEmpty());
}

void tst_GuiTestSupport::pressesButtonsByText()
{
    ModalResponder responder;
    // The step names a button by its visible text, "No", rather than by an object name. The
    // QMessageBox must still come back as No with no error.
    responder.clickButton(QStringLiteral("No"));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vy LumiVane"),
                    QStringLiteral("Unable to load font OpenSans."),
                    QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.exec(), int(QMessageBox::No));
    QVERIFY(responder.errors().isEmpty());
    QCOMPARE(responder.seen().first().className, QStringLiteral("QMessageBox"));
}

void tst_GuiTestSupport::rejectsUnscriptedDialog()
{
    ModalResponder responder;
    // With no steps scripted, the YesNo must be closed as Rejected after the short timeout.
    // Exactly one error line naming its class must be recorded.
    responder.setTimeout(150);
    YesNo question;
    question.setModal(true);
    QCOMPARE(question.exec(), int(QDialog::Rejected));
    QCOMPARE(responder.errors(), QStringList {QStringLiteral("unexpected dialog YesNo rejected")});
}

void tst_GuiTestSupport::reportsMissingButton()
{
    ModalResponder responder;
    responder.setTimeout(150);
    // YesNo has no "maybeBtn", so the first of the two expected errors names the missing button.
    // Only that first text is checked.
    responder.clickButton(QStringLiteral("maybeBtn"));
    YesNo question;
    question.setModal(true);
    question.exec();
    const QStringList errors = responder.errors();
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(0), QStringLiteral("YesNo has no button maybeBtn"));
}

void tst_GuiTestSupport::catchesUrls()
{
    UrlCatcher catcher;
    // Both calls must report success while the catcher exists. The catcher keeps the URLs in the
    // order they were opened, here a web address and a local folder.
    QVERIFY(QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.vy-corvane.example/help"))));
    QVERIFY(QDesktopServices::openUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/logs"))));
    QCOMPARE(catcher.urls().size(), 2);
    QCOMPARE(catcher.urls().at(0).host(), QStringLiteral("www.vy-corvane.example"));
    QCOMPARE(catcher.urls().at(1).toLocalFile(), QStringLiteral("/tmp/logs"));
}

void tst_GuiTestSupport::savesPicturesWhereAsked()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The earlier value is restored afterwards so later code in the process sees it unchanged. An
    // earlier empty value is treated as unset.
    const QByteArray previous = qgetenv("VY_TEST_OUTPUT");
    qputenv("VY_TEST_OUTPUT", dir.path().toLocal8Bit());
    QPushButton button(QStringLiteral("CLOSE"));
    button.resize(125, 40);
    const QString path = WidgetPicture::save(&button, QStringLiteral("button"));
    if (previous.isEmpty())
        qunsetenv("VY_TEST_OUTPUT");
    else
        qputenv("VY_TEST_OUTPUT", previous);
    // The expected path is the output folder, then the application name, then the given name with
    // ".png". The image must keep the widget's 125 by 40 size.
    QCOMPARE(path,
             dir.filePath(QCoreApplication::applicationName() + QStringLiteral("/button.png")));
    QCOMPARE(QImage(path).size(), QSize(125, 40));
}

void tst_GuiTestSupport::windowTestArgumentsKeepFunctionNamesFromTheWindow_data()
{
    // Each row gives the full command line, the part expected to go to the application, and the
    // part expected to go to the test. All three lists keep the program name first.
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<QStringList>("application");
    QTest::addColumn<QStringList>("test");

    QTest::newRow("nothing") << QStringList{"tst"} << QStringList{"tst"} << QStringList{"tst"};
    QTest::newRow("a function") << QStringList{"tst", "extractWritesTheRecords"}
                                << QStringList{"tst"}
                                << QStringList{"tst", "extractWritesTheRecords"};
    QTest::newRow("Qt Test's options and a data tag")
        << QStringList{"tst", "-v2", "-o", "out.txt,txt", "save:large log"} << QStringList{"tst"}
        << QStringList{"tst", "-v2", "-o", "out.txt,txt", "save:large log"};
    // "-platform" takes the next word "offscreen" as its value, "--style=fusion" carries its own
    // value, and "-reverse" has none. All of these go to the application, while "open" stays with
    // the test as a function name.
    QTest::newRow("Qt's options with their values")
        << QStringList{"tst", "-platform", "offscreen", "open", "--style=fusion", "-reverse"}
        << QStringList{"tst", "-platform", "offscreen", "--style=fusion", "-reverse"}
        << QStringList{"tst", "open"};
    // These only begin like Qt options and are not equal to any of them, so both stay with the
    // test.
    QTest::newRow("a name that only begins like an option")
        << QStringList{"tst", "-platformX", "-stylesheetfile"} << QStringList{"tst"}
        << QStringList{"tst", "-platformX", "-stylesheetfile"};
}

void tst_GuiTestSupport::windowTestArgumentsKeepFunctionNamesFromTheWindow()
{
    QFETCH(QStringList, commandLine);
    QFETCH(QStringList, application);
    QFETCH(QStringList, test);

    // The bytes are filled completely before argv takes pointers into them. This way every pointer
    // refers to a QByteArray that no longer moves.
    std::vector<QByteArray> bytes;
    for (const QString &argument : commandLine)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    // argv ends in nullptr as a C argv does. The checks below expect both split lists to keep that
    // terminator right after their last argument.
    argv.push_back(nullptr);
    WindowTestArguments arguments(int(commandLine.size()), argv.data());

    // Turns the first count entries back into strings, so the comparison ignores the terminating
    // nullptr.
    const auto list = [](int count, char **values) {
        QStringList result;
        for (int i = 0; i < count; ++i)
            result << QString::fromLocal8Bit(values[i]);
        return result;
    };
    QCOMPARE(list(arguments.applicationArgc(), arguments.applicationArgv()), application);
    QCOMPARE(arguments.applicationArgv()[arguments.applicationArgc()], nullptr);
    QCOMPARE(list(arguments.testArgc(), arguments.testArgv()), test);
    QCOMPARE(arguments.testArgv()[arguments.testArgc()], nullptr);
}

QTEST_MAIN(tst_GuiTestSupport)
#include "tst_guitestsupport.moc"
