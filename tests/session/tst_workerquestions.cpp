// The worker's questions while the connection dialog is open: each kind is shown in its question
// dialog, above every window, and whatever closes the dialog, the worker waiting on its own
// thread receives that answer.

#include "tests/session/sessionrig.h"
#include "tests/support/guitest/modalresponder.h"

#include <QtTest>

#include <atomic>

using namespace SessionRig;

Q_DECLARE_METATYPE(WorkerCTestSeam::Question)

class tst_WorkerQuestions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }
    // Each data row gets a freshly started harness and worker, and cleanup stops it again, so no
    // state carries over from one answer to the next.
    void init() { QVERIFY(m_harness.start()); }
    void cleanup() { QVERIFY(m_harness.stop()); }

    void answers_data()
    {
        QTest::addColumn<WorkerCTestSeam::Question>("question");
        QTest::addColumn<QString>("dialogClass");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button"); // empty: Escape
        // The value seam.ask returns. An Escape row expects the same value as the row for the
        // dialog's cancel or no button, e.g. "to all, escape" expects 5 like "yes/no, no", not the
        // 7 of no to all.
        QTest::addColumn<int>("answer");

        const auto found = WorkerCTestSeam::CancelNextConnect;
        const QString device = QStringLiteral("ORBIC 2020 / 12A345678901");
        QTest::newRow("device found, connect") << found << "CancelNextConnect" << device << ""
                                               << "connectBtn" << 3;
        QTest::newRow("device found, next") << found << "CancelNextConnect" << device << ""
                                            << "nextBtn" << 2;
        QTest::newRow("device found, cancel") << found << "CancelNextConnect" << device << ""
                                              << "cancelBtn" << 1;
        QTest::newRow("device found, escape") << found << "CancelNextConnect" << device << ""
                                              << "" << 1;

        const auto yesNo = WorkerCTestSeam::YesNo;
        const QString overwrite = QStringLiteral(
            "12A345678901_2024.ccl already exists.\n\nDo you wish to overwrite it?");
        QTest::newRow("yes/no, yes") << yesNo << "YesNo" << overwrite << ""
                                     << "yesBtn" << 4;
        QTest::newRow("yes/no, no") << yesNo << "YesNo" << overwrite << ""
                                    << "noBtn" << 5;
        QTest::newRow("yes/no, escape") << yesNo << "YesNo" << overwrite << ""
                                        << "" << 5;

        const auto all = WorkerCTestSeam::YesYesToAllNoNoToAll;
        QTest::newRow("to all, yes to all") << all << "YesYesToAllNoNoToAll" << overwrite << ""
                                            << "yesToAllBtn" << 6;
        QTest::newRow("to all, no to all") << all << "YesYesToAllNoNoToAll" << overwrite << ""
                                           << "noToAllBtn" << 7;
        QTest::newRow("to all, escape") << all << "YesYesToAllNoNoToAll" << overwrite << ""
                                        << "" << 5;

        const auto confirm = WorkerCTestSeam::YesConfirmation;
        const QString fixed = QStringLiteral("If you accept the loss of profiles\n\nType 'yes' in "
                                             "this box");
        // Mixed-case "YeS" is still expected to count as the typed confirmation, while "yes"
        // followed by cancelBtn still gets 5.
        QTest::newRow("confirmation typed") << confirm << "YesConfirmation" << fixed << "YeS"
                                            << "continueBtn" << 4;
        QTest::newRow("confirmation cancelled") << confirm << "YesConfirmation" << fixed << "yes"
                                                << "cancelBtn" << 5;
        QTest::newRow("confirmation escape") << confirm << "YesConfirmation" << fixed << ""
                                             << "" << 5;
    }
    void answers()
    {
        QFETCH(WorkerCTestSeam::Question, question);
        QFETCH(QString, dialogClass);
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(int, answer);

        ConnectDialog dialog(m_harness.worker);
        dialog.show();
        // Questions are asked only once the dialog shows RECONNECT (waiting up to 20 s), so the
        // worker is known to see an open connection dialog.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(&dialog), QStringLiteral("RECONNECT"), 20000);

        bool onTop = false;
        ModalResponder responder;
        // The responder is armed before the question is posted, so it is already waiting when the
        // modal dialog appears; it also records whether that dialog carries the stays-on-top flag.
        responder.when(dialogClass).run([&onTop](QWidget *shown) {
            onTop = shown->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        });
        if (!typed.isEmpty())
            responder.typeText(QStringLiteral("lineEdit"), typed);
        if (button.isEmpty())
            responder.pressKey(Qt::Key_Escape);
        else
            responder.clickButton(button);

        // Shared, atomic storage: the lambda writes it from the worker's side while the test
        // thread polls it. It starts at -1, a value no row expects, to mean no answer yet.
        auto received = std::make_shared<std::atomic<int>>(-1);
        WorkerCTestSeam seam(m_harness.worker);
        const QString asked = question == WorkerCTestSeam::YesConfirmation ? QString() : text;
        // The lambda is posted to the worker object, so ask blocks there and not on the test
        // thread, whose event loop keeps running the modal dialog and the responder.
        QMetaObject::invokeMethod(m_harness.worker, [seam, question, asked, received] {
            *received = seam.ask(question, asked);
        });
        QTRY_VERIFY_WITH_TIMEOUT(*received != -1, 20000);
        QCOMPARE(received->load(), answer);
        QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
        QVERIFY(responder.allStepsDone());
        QVERIFY(onTop);
        // Exactly one dialog: a second dialog for the same question would fail here.
        QCOMPARE(responder.seen().size(), 1);
        QVERIFY2(responder.seen().first().labels.contains(text),
                 qPrintable(responder.seen().first().labels.join(" | ")));
    }

    // With the dialog gone there is nobody to answer: the worker takes the Escape answer at once.
    void noDialogNoWait()
    {
        {
            // The dialog is built and destroyed in this scope without ever being shown, so no
            // dialog exists when the question arrives.
            ConnectDialog dialog(m_harness.worker);
        }
        auto received = std::make_shared<std::atomic<int>>(-1);
        WorkerCTestSeam seam(m_harness.worker);
        QMetaObject::invokeMethod(m_harness.worker, [seam, received] {
            *received = seam.ask(WorkerCTestSeam::CancelNextConnect, QStringLiteral("ORBIC / 1"));
        });
        // Expects 1, the answer the Escape row gives for CancelNextConnect. The 5 s limit, a
        // quarter of the 20 s used above, checks that the worker does not wait for a dialog.
        QTRY_COMPARE_WITH_TIMEOUT(received->load(), 1, 5000);
    }

private:
    WorkerHarness m_harness;
};

QTEST_MAIN(tst_WorkerQuestions)
#include "tst_workerquestions.moc"
