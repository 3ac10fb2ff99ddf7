/*
 * Splits a test program's command line in two: arguments naming one of QApplication's own options
 * go to the application list with their values, and everything else goes to the Qt Test list; the
 * program name heads both.
 */
#include "tests/support/guitest/windowtestmain.h"

#include <cstring>
#include <iterator>

namespace {

// The options QApplication takes for itself (QGuiApplication's, QApplication's and those of the
// X11 platform), written "-name value", "--name value" or "-name=value".
struct QtOption
{
    const char *name;
    bool takesValue;
};
constexpr QtOption QtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"session", true},
    {"style", true},           {"stylesheet", true},
    {"display", true},         {"geometry", true},
    {"title", true},           {"name", true},
    {"visual", true},          {"qmljsdebugger", true},
    {"reverse", false},        {"widgetcount", false},
    {"nograb", false},         {"dograb", false},
    {"sync", false},
};

// The option this argument names, if it is one of Qt's; `inlineValue` tells whether it carries
// its value after "=".
const QtOption *qtOption(const char *argument, bool *inlineValue)
{
    if (argument[0] != '-')
        return nullptr;
    // Both '-' and '--' prefixes are accepted: for '--style=fusion', name points at
    // 'style=fusion'.
    const char *name = argument + (argument[1] == '-' ? 2 : 1);
    for (const QtOption &option : QtOptions) {
        const std::size_t length = std::strlen(option.name);
        // Only a prefix match; the next character decides. For '-stylesheet', 'style' matches up
        // to 's', which is neither end nor '=', so the loop goes on to 'stylesheet'.
        if (std::strncmp(name, option.name, length) != 0)
            continue;
        if (name[length] == '\0') {
            *inlineValue = false;
            return &option;
        }
        // A flag written with a value, such as '-sync=1', matches nothing and goes to the test
        // list.
        if (name[length] == '=' && option.takesValue) {
            *inlineValue = true;
            return &option;
        }
    }
    return nullptr;
}

} // namespace

WindowTestArguments::WindowTestArguments(int argc, char **argv)
{
    if (argc > 0) {
        m_application.push_back(argv[0]);
        m_test.push_back(argv[0]);
    }
    for (int i = 1; i < argc; ++i) {
        bool inlineValue = false;
        const QtOption *option = qtOption(argv[i], &inlineValue);
        if (!option) {
            m_test.push_back(argv[i]);
            continue;
        }
        m_application.push_back(argv[i]);
        // A separate value goes with its option; a value-taking option last on the line goes
        // alone.
        if (option->takesValue && !inlineValue && i + 1 < argc)
            m_application.push_back(argv[++i]);
    }
    // Counted before the terminating null is added, since argc excludes it.
    m_applicationArgc = int(m_application.size());
    m_application.push_back(nullptr);
    m_test.push_back(nullptr);
}
