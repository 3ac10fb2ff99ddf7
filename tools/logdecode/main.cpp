// Prints the record lines of a ".ccl" log (text, binary or secured) as the raw record view lists
// them, one line each, for support staff and tests:
//
//   vy-logdecode [--data] [--all] LOG
//
//   FRC | Record | Decode
//   0.0 | Power On | Power On Time 05/03/24 09:00:00, ...
//
// The time stamp is the line's counter in seconds (empty where the record has none). --data adds
// the line's hex text as a column before the decoded text; --all lists the memory-image lines
// too, which the view leaves out. The dive information the user typed or chose (Location, Notes,
// Weather, Sea State, ...) is printed as the Dive Information form shows it (informationtext.h),
// where the view leaves the decode column of these lines empty.
//
// Only the loader's warnings reach stderr; its debug traces are left out.
//
// Exit status: 0 printed, 1 no log given or the log could not be loaded.

#include "core/recordtypes.h"
#include "logmodel/loglinedecoder.h"
#include "logmodel/vylog.h"
#include "tools/logdecode/informationtext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

constexpr int ExitFailed = 1;

// The loader traces what it meets as it reads (an unset date-time, a rejected counter) as debug
// and info messages, which the program keeps in its diagnostic log. Here they would be mixed
// into the terminal's output for sound logs (the Start of Dive of a handset's first dive has no
// previous dive's end, and its empty date-time is traced as invalid), so only warnings and worse
// are printed.
void printWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

bool isMemoryImageLine(const QString &line)
{
    const int type = LogLineDecoder::recordType(line);
    return type == RecordType::SysDataAddress || type == RecordType::SysData;
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(printWarnings);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vy-logdecode"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints a log's record lines with time stamp, record name and "
                       "decoded text."));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Show each line's hex text too."));
    const QCommandLineOption allOption(QStringLiteral("all"),
                                       QStringLiteral("List the memory-image lines too."));
    parser.addOption(dataOption);
    parser.addOption(allOption);
    parser.addPositionalArgument(QStringLiteral("log"), QStringLiteral("A \".ccl\" log."),
                                 QStringLiteral("LOG"));
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 1) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return ExitFailed;
    }
    VyLog log;
    const int result = log.loadFile(arguments.constFirst());
    if (result != VyLog::LoadOk) {
        std::fprintf(stderr, "vy-logdecode: cannot load %s (%d): %s\n",
                     qPrintable(arguments.constFirst()), result, qPrintable(log.errorText()));
        return ExitFailed;
    }

    const bool showData = parser.isSet(dataOption);
    const bool showAll = parser.isSet(allOption);
    const QString separator = QStringLiteral(" | ");
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    out << (showData ? "FRC | Record | Data | Decode" : "FRC | Record | Decode") << '\n';
    for (const QString &line : log.lines()) {
        if (!showAll && isMemoryImageLine(line))
            continue;
        QStringList columns = {log.decodeRecordFrc(line).trimmed(), log.decodeRecordType(line)};
        if (showData)
            columns.append(line);
        const std::optional<QString> information = InformationText::of(line);
        columns.append(information ? *information : log.decodeRecord(line));
        out << columns.join(separator) << '\n';
    }
    out.flush();
    return out.status() == QTextStream::Ok ? 0 : ExitFailed;
}
