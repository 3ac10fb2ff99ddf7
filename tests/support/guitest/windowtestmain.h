#ifndef WINDOWTESTMAIN_H
#define WINDOWTESTMAIN_H

#include <QApplication>
#include <QTest>

#include <vector>

// The main window opens the program's first argument as a log, as the program does at start-up.
// A window test run as "tst_x someFunction" would hand it "someFunction" that way, so the test
// programs that build a window give the application object only the program name and Qt's own
// options, and Qt Test the rest (its options and the function names).
class WindowTestArguments
{
public:
    WindowTestArguments(int argc, char **argv);

    int &applicationArgc() { return m_applicationArgc; }
    char **applicationArgv() { return m_application.data(); }
    int testArgc() const { return int(m_test.size()) - 1; }
    char **testArgv() { return m_test.data(); }

private:
    // Each list ends in a null pointer, as argv does.
    std::vector<char *> m_application;
    std::vector<char *> m_test;
    int m_applicationArgc = 0;
};

// QTEST_MAIN for a test that builds the main window.
#define VY_WINDOW_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        WindowTestArguments arguments(argc, argv); \
        QApplication app(arguments.applicationArgc(), arguments.applicationArgv()); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, arguments.testArgc(), arguments.testArgv()); \
    }

#endif // WINDOWTESTMAIN_H
