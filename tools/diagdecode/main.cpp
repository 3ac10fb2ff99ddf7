// Prints the messages of one or more diagnostic log files ("Vy_LumiVane_yyyy_MM_dd.log") as text,
// one message a line, for support staff and tests.
//
//   diagdecode [--escape] FILE...
//
// --escape writes backslashes, carriage returns and line feeds inside a message as \\, \r and \n,
// so that every message is exactly one output line.
//
// Exit status: 0 all files read and whole, 1 a file could not be read or no file was given,
// 2 some bytes did not form whole records and were skipped (the rest is still printed).

#include "app/diagnosticlog.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

constexpr int ExitUnreadable = 1;
constexpr int ExitDamaged = 2;

QByteArray escaped(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("diagdecode"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints diagnostic log files as text, one message a line."));
    parser.addHelpOption();
    const QCommandLineOption escapeOption(
        QStringLiteral("escape"),
        QStringLiteral("Write \\, CR and LF inside messages as \\\\, \\r and \\n."));
    parser.addOption(escapeOption);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Diagnostic log files."),
                                 QStringLiteral("FILE..."));
    parser.process(app);

    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return ExitUnreadable;
    }
    const bool escape = parser.isSet(escapeOption);

    int status = 0;
    for (const QString &fileName : files) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "diagdecode: cannot read %s: %s\n", qPrintable(fileName),
                         qPrintable(file.errorString()));
            status = ExitUnreadable;
            continue;
        }
        qsizetype skipped = 0;
        const QList<QByteArray> messages = DiagnosticLog::decode(file.readAll(), &skipped);
        for (const QByteArray &message : messages) {
            const QByteArray line = escape ? escaped(message) : message;
            std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
            std::fputc('\n', stdout);
        }
        if (skipped > 0) {
            std::fprintf(stderr, "diagdecode: %s: %lld bytes were not whole records, skipped\n",
                         qPrintable(fileName), static_cast<long long>(skipped));
            if (status == 0)
                status = ExitDamaged;
        }
    }
    if (std::fflush(stdout) != 0)
        return ExitUnreadable;
    return status;
}
