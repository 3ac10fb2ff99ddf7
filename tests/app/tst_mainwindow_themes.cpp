// The window's Tools menu opens the theme designer as a modal dialog with a bare title bar, and
// the window is back in charge when the designer closes.

#include "app/mainwindow.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/windowtestmain.h"

#include <QAction>
#include <QDialog>
#include <QTest>

// The program's look is applied once for the test case, while the main window is built fresh
// inside the test function.
class tst_MainWindowThemes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void themeDesignerActionOpensDesigner();
};

void tst_MainWindowThemes::initTestCase()
{
    // apply() returns its failures as text, and an empty text means the look was applied.
    const QString failures = ProgramLook::apply();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void tst_MainWindowThemes::themeDesignerActionOpensDesigner()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAction *action = nullptr;
    // The action is looked up by its visible text among all of the window's actions; if several
    // match, the last one wins, and if none match the QVERIFY below fails.
    for (QAction *candidate : window.findChildren<QAction *>()) {
        if (candidate->text() == QLatin1String("Theme Designer"))
            action = candidate;
    }
    QVERIFY(action);

    ModalResponder responder;
    responder.setTimeout(30000);
    responder
        .run([](QWidget *dialog) {
            QCOMPARE(dialog->metaObject()->className(), "ThemeDesigner");
            // Having no parent together with application modality means the designer blocks every
            // window of the program, not just the main window.
            QVERIFY(!dialog->parentWidget());
            QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
            const Qt::WindowFlags flags = dialog->windowFlags();
            QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
            QVERIFY(flags.testFlag(Qt::WindowTitleHint));
            QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
            QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
            QVERIFY(!dialog->windowIcon().isNull());
        })
        .clickButton(QStringLiteral("closeBtn"));
    // trigger() returns only after the closeBtn step has closed the modal designer.
    action->trigger();
    QVERIFY(responder.allStepsDone());
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join('\n')));
    QCOMPARE(responder.seen().size(), 1);
    QCOMPARE(responder.seen().first().windowTitle, QStringLiteral("Vy Theme Designer - Vy Smart"));
    // The main window must still be shown once the designer has closed.
    QVERIFY(window.isVisible());
}

VY_WINDOW_TEST_MAIN(tst_MainWindowThemes)
#include "tst_mainwindow_themes.moc"
