/*
 * Turns a scenario text into calls on a DeviceSimulator. applyFile reads the file as UTF-8 and
 * hands it to applyText, which drops everything after "#", splits each line on whitespace and
 * dispatches on its first word. Each directive checks its arguments with the helpers in the
 * anonymous namespace (the name tables, the number and device-id parsers) and then calls the
 * simulator, or builds a SimDiveDisplay or SimV1Log that seeds it. Lines apply in file order, so a
 * later line acts on what earlier ones set up. The first bad line stops the run with a one-based
 * line number in the message, and the lines before it have already taken effect.
 */
#include "simscenario.h"

#include "devicesimulator.h"
#include "simdivedisplay.h"
#include "simrig.h"
#include "simv1log.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Pairs a scenario keyword with the enum value it selects; lookup scans arrays of these.
struct NamedValue
{
    const char *name;
    int value;
};

// Maps the bridge directive's kind word to a SimBus bridge constant, stored as int so both tables
// share one type and one lookup.
constexpr NamedValue BridgeKinds[] = {
    {"plain-serial", SimBus::PlainSerialBridge}, {"serial", SimBus::SerialBridge},
    {"bt-bridge", SimBus::BluetoothBridge},      {"bt-handset", SimBus::BluetoothHandset},
    {"usb-handset", SimBus::UsbHandset},
};

// Maps the fault directive's action word to a SimFault::Action; applyText casts the int back to
// that enum.
constexpr NamedValue FaultActions[] = {
    {"drop", SimFault::Drop},
    {"delay", SimFault::Delay},
    {"corrupt-checksum", SimFault::CorruptChecksum},
    {"corrupt-header", SimFault::CorruptHeader},
    {"truncate", SimFault::Truncate},
    {"stale", SimFault::Stale},
    {"different", SimFault::Different},
    {"status", SimFault::OverrideStatus},
    {"short", SimFault::ShortData},
    {"hang-up", SimFault::HangUp},
    {"hang-up-unseen", SimFault::HangUpUnseen},
};

// Gives a generated dive the depths of a dive a person would recognise: each sample's ambient
// pressure follows a descent, a bottom phase at the dive's maximum depth, a shallower second
// level, a stop at 5 m and the ascent, reckoned from the surface pressure the dive's Start of
// Dive row gives.
void addDepthProfile(SimDive &dive)
{
    constexpr int SurfaceMbar = SimDiveDisplay::SurfaceMbar;
    // Stores value as a big-endian 16-bit word in row[offset] and row[offset + 1], dropping any
    // bits above 16.
    auto putWord = [](QByteArray &row, int offset, int value) {
        row[offset] = char((value >> 8) & 0xFF);
        row[offset + 1] = char(value & 0xFF);
    };
    const double bottom = dive.depthCentimetres / 100.0;
    // With fewer than three rows, samples is zero or negative and the loop below never runs, so f
    // is never divided by zero.
    const int samples = int(dive.diveRows.size()) - 2; // between the Start and End of Dive rows
    for (int i = 1; i <= samples; ++i) {
        // f runs from 1/samples up to exactly 1. For example, with 40 samples and a 30 m dive, i =
        // 2 gives f = 0.05 and a depth of 15 m on the descent, and i = 40 gives f = 1 and a depth
        // of 0.
        const double f = double(i) / samples;
        double depth;
        // Each ramp ends at the depth where the next level begins, so the profile has no jumps; if
        // 60% of the bottom is shallower than 5 m, the ramp before the stop goes down to 5 m
        // instead of up.
        if (f < 0.1)
            depth = bottom * f / 0.1;
        else if (f < 0.55)
            depth = bottom;
        else if (f < 0.6)
            depth = bottom - (bottom * 0.4) * (f - 0.55) / 0.05;
        else if (f < 0.82)
            depth = bottom * 0.6;
        else if (f < 0.87)
            depth = bottom * 0.6 - (bottom * 0.6 - 5.0) * (f - 0.82) / 0.05;
        else if (f < 0.96)
            depth = 5.0;
        else
            depth = 5.0 * (1.0 - f) / 0.04;
        // Adds one unit per centimetre of depth to the surface pressure, rounded to the nearest
        // centimetre, in bytes 5 and 6 of the row. Rows 1 to samples are written, leaving the
        // Start of Dive row (0) and the End of Dive row (last) as they are.
        putWord(dive.diveRows[i], 5, SurfaceMbar + int(depth * 100.0 + 0.5));
    }
}

// The match is exact and case-sensitive, and the first matching entry wins; on a miss *value is
// left unchanged and false is returned.
template<std::size_t N>
bool lookup(const NamedValue (&table)[N], const QString &name, int *value)
{
    for (const NamedValue &entry : table) {
        if (name == QLatin1String(entry.name)) {
            *value = entry.value;
            return true;
        }
    }
    return false;
}

// Parses the rest as hexadecimal after a "0x" or "0X" prefix and as decimal otherwise, so "0x"
// alone fails. *value is written even on failure, with the 0 that toUInt returns then.
bool parseNumber(const QString &text, quint32 *value)
{
    bool ok = false;
    *value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toUInt(&ok, 16)
                                                                       : text.toUInt(&ok, 10);
    return ok;
}

// Unlike parseNumber, the digits are always read as hexadecimal, with or without the prefix: "10"
// is device 0x10, not ten. Values above 0xFF fail, and *id is written only on success.
bool parseDevice(const QString &text, std::uint8_t *id)
{
    bool ok = false;
    const QString digits
        = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2) : text;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok || value > 0xFF)
        return false;
    *id = std::uint8_t(value);
    return true;
}

} // namespace

bool SimScenario::applyFile(const QString &path, DeviceSimulator &simulator, QString *error)
{
    QFile file(path);
    // Text mode turns CRLF line endings into "\n", which is what applyText splits on. error may be
    // null, and then only the false result reports the failure.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return applyText(QString::fromUtf8(file.readAll()), simulator, error);
}

bool SimScenario::applyText(const QString &text, DeviceSimulator &simulator, QString *error)
{
    // Splits on "\n" only; a "\r" left over from text passed in directly is whitespace to the
    // split below and disappears.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int lineNo = 0; lineNo < lines.size(); ++lineNo) {
        QString line = lines.at(lineNo);
        // Everything after the first "#" goes, including inside a text directive's data, so text
        // cannot carry "#".
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        const QStringList words
            = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // Blank lines and lines that are only a comment are skipped without error.
        if (words.isEmpty())
            continue;
        // Records the reason with the one-based line number and returns false, so each check can
        // end the whole run with return bad(...).
        const auto bad = [&](const QString &why) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(lineNo + 1).arg(why);
            return false;
        };
        const QString &directive = words.first();

        if (directive == QLatin1String("bridge")) {
            int kind = 0;
            quint32 version = 0;
            // Exactly a kind word and a version; the version must fit in one byte.
            if (words.size() != 3 || !lookup(BridgeKinds, words[1], &kind)
                || !parseNumber(words[2], &version) || version > 0xFF)
                return bad(QStringLiteral("bridge <kind> <version>"));
            simulator.setBridgeIdentity(kind, int(version));
        } else if (directive == QLatin1String("devices") || directive == QLatin1String("absent")) {
            QList<std::uint8_t> ids;
            for (int i = 1; i < words.size(); ++i) {
                std::uint8_t id = 0;
                if (!parseDevice(words[i], &id))
                    return bad(QStringLiteral("bad device id %1").arg(words[i]));
                ids.append(id);
            }
            // "devices" first marks every id from 0 to 0xFF absent except the Bridge, then marks
            // the listed ids present; "absent" only marks the listed ids absent. For example,
            // "devices BC B2" leaves just the Bridge, BC and B2 answering, and a bare "devices"
            // leaves only the Bridge.
            const bool replace = directive == QLatin1String("devices");
            simulator.withBus([&](SimBus &bus) {
                if (replace) {
                    for (int id = 0; id < 0x100; ++id) {
                        if (id != SimBus::Bridge)
                            bus.setPresent(std::uint8_t(id), false);
                    }
                }
                for (std::uint8_t id : ids)
                    bus.setPresent(id, replace);
            });
        } else if (directive == QLatin1String("link")) {
            // The profile word picks a base SimLinkProfile; any key=value options after it then
            // override its latency or fragment size.
            if (words.size() < 2)
                return bad(QStringLiteral("link <profile>"));
            SimLinkProfile link;
            if (words[1] == QLatin1String("paced"))
                link = SimLinkProfile::lineRate();
            else if (words[1] == QLatin1String("immediate"))
                link = SimLinkProfile::immediate();
            else if (words[1] == QLatin1String("bluetooth"))
                link = SimLinkProfile::bluetooth();
            else if (words[1] == QLatin1String("fragments"))
                link = SimLinkProfile::byteFragments();
            else
                return bad(QStringLiteral("unknown link profile %1").arg(words[1]));
            for (int i = 2; i < words.size(); ++i) {
                const QStringList kv = words[i].split(QLatin1Char('='));
                quint32 v = 0;
                if (kv.size() != 2 || !parseNumber(kv[1], &v))
                    return bad(QStringLiteral("bad option %1").arg(words[i]));
                if (kv[0] == QLatin1String("latency"))
                    link.latencyMs = int(v);
                else if (kv[0] == QLatin1String("fragment"))
                    link.fragmentSize = int(v);
                else
                    return bad(QStringLiteral("unknown option %1").arg(kv[0]));
            }
            simulator.setLink(link);
        } else if (directive == QLatin1String("poke") || directive == QLatin1String("text")) {
            std::uint8_t id = 0;
            quint32 kind = 0, address = 0;
            // Needs at least one data word after device, kind and address.
            if (words.size() < 5 || !parseDevice(words[1], &id) || !parseNumber(words[2], &kind)
                || !parseNumber(words[3], &address))
                return bad(QStringLiteral("%1 <device> <kind> <address> <data>").arg(directive));
            QByteArray bytes;
            if (directive == QLatin1String("text")) {
                // The data words are joined with single spaces, so runs of whitespace inside the
                // text collapse to one space; characters outside Latin-1 do not survive toLatin1.
                bytes = words.mid(4).join(QLatin1Char(' ')).toLatin1();
            } else {
                for (int i = 4; i < words.size(); ++i) {
                    bool ok = false;
                    // Each data word is one hexadecimal byte from 0 to FF.
                    const uint b = words[i].toUInt(&ok, 16);
                    if (!ok || b > 0xFF)
                        return bad(QStringLiteral("bad byte %1").arg(words[i]));
                    bytes.append(char(b));
                }
            }
            simulator.poke(id, int(kind), address, bytes);
        } else if (directive == QLatin1String("ignore-writes")) {
            std::uint8_t id = 0;
            quint32 kind = 0, first = 0, last = 0;
            // The range first..last is passed to the simulator as given, without checking that
            // first <= last.
            if (words.size() != 5 || !parseDevice(words[1], &id) || !parseNumber(words[2], &kind)
                || !parseNumber(words[3], &first) || !parseNumber(words[4], &last))
                return bad(QStringLiteral("ignore-writes <device> <kind> <first> <last>"));
            simulator.ignoreWrites(id, int(kind), first, last);
        } else if (directive == QLatin1String("fault")) {
            int action = 0;
            if (words.size() < 2 || !lookup(FaultActions, words[1], &action))
                return bad(QStringLiteral("unknown fault"));
            // The fault starts from the action alone; each option below overrides one field, and a
            // repeated option overwrites the earlier one.
            SimFault fault = SimFault::make(SimFault::Action(action), -1, 0);
            for (int i = 2; i < words.size(); ++i) {
                const QStringList kv = words[i].split(QLatin1Char('='));
                if (kv.size() != 2)
                    return bad(QStringLiteral("bad option %1").arg(words[i]));
                // probability is read as a decimal fraction and device as a hexadecimal id, so
                // both are handled before the generic number parse that the remaining options
                // share.
                if (kv[0] == QLatin1String("probability")) {
                    bool ok = false;
                    fault.probability = kv[1].toDouble(&ok);
                    if (!ok)
                        return bad(QStringLiteral("bad probability"));
                    continue;
                }
                if (kv[0] == QLatin1String("device")) {
                    std::uint8_t id = 0;
                    if (!parseDevice(kv[1], &id))
                        return bad(QStringLiteral("bad device id %1").arg(kv[1]));
                    fault.deviceId = id;
                    continue;
                }
                quint32 v = 0;
                if (!parseNumber(kv[1], &v))
                    return bad(QStringLiteral("bad number %1").arg(kv[1]));
                if (kv[0] == QLatin1String("value"))
                    fault.value = int(v);
                else if (kv[0] == QLatin1String("count"))
                    fault.count = int(v);
                else if (kv[0] == QLatin1String("skip"))
                    fault.skip = int(v);
                else if (kv[0] == QLatin1String("command"))
                    fault.command = int(v);
                else if (kv[0] == QLatin1String("address"))
                    fault.address = v;
                else
                    return bad(QStringLiteral("unknown option %1").arg(kv[0]));
            }
            simulator.addFault(fault);
        } else if (directive == QLatin1String("rig")) {
            SimUnit unit;
            // Only the three kind words are accepted, with at most a serial number after them.
            if (words.size() < 2 || words.size() > 3
                || (words[1] != QLatin1String("mono") && words[1] != QLatin1String("colour")
                    && words[1] != QLatin1String("colour-v1")))
                return bad(QStringLiteral("rig mono|colour|colour-v1 [serial]"));
            if (words[1] == QLatin1String("colour-v1"))
                unit.codeVersion = {0x01, 0x00, 0x07, 0x00, 0x02};
            if (words.size() == 3)
                unit.serialNumber = words[2];
            // Both colour kinds seed a ColourRig; colour-v1 differs only in the code version set
            // above and in skipping seedColourCode below.
            SimRig::seedStandard(
                simulator, words[1] == QLatin1String("mono") ? SimRig::MonoRig : SimRig::ColourRig,
                unit);
            // The newer logging's code brings its pictures and logs above them.
            if (words[1] == QLatin1String("colour"))
                SimRig::seedColourCode(simulator);
        } else if (directive == QLatin1String("rtc")) {
            // "now", "now+300" or "now-300" (seconds off the PC clock), or a fixed start.
            QDateTime start;
            // Joins the remaining words, so an ISO date and time must be one word; a bare "rtc"
            // yields an empty string, which gives an invalid time and the usage error.
            const QString when = words.mid(1).join(QLatin1Char(' '));
            if (when.startsWith(QLatin1String("now"))) {
                bool ok = true;
                const QString offset = when.mid(3);
                // "now+300" leaves "+300" and "now-300" leaves "-300", which toLongLong reads as
                // 300 and -300; anything else after "now" fails, leaves start invalid and reports
                // the usage error.
                const qint64 seconds = offset.isEmpty() ? 0 : offset.toLongLong(&ok);
                if (ok)
                    start = QDateTime::currentDateTime().addSecs(seconds);
            } else {
                start = QDateTime::fromString(when, Qt::ISODate);
            }
            if (!start.isValid())
                return bad(QStringLiteral("rtc now[+-seconds]|<yyyy-MM-ddThh:mm:ss>"));
            simulator.withBus([&start](SimBus &bus) { bus.setRtc(start); });
        } else if (directive == QLatin1String("rtc-invalid")) {
            if (words.size() != 2)
                return bad(QStringLiteral("rtc-invalid yes|no"));
            // Any word other than "yes" clears the bit, so a misspelt "yes" counts as no rather
            // than as an error.
            const bool invalid = words[1] == QLatin1String("yes");
            simulator.withBus([invalid](SimBus &bus) { bus.setRtcInvalid(invalid); });
        } else if (directive == QLatin1String("seed")) {
            quint32 seed = 0;
            if (words.size() != 2 || !parseNumber(words[1], &seed))
                return bad(QStringLiteral("seed <number>"));
            simulator.seedFaults(seed);
        } else if (directive == QLatin1String("bridge-lost")) {
            if (words.size() != 2)
                return bad(QStringLiteral("bridge-lost yes|no"));
            // As with rtc-invalid, anything but "yes" means no.
            simulator.setBridgeLost(words[1] == QLatin1String("yes"));
        } else if (directive == QLatin1String("disconnect-after")) {
            quint32 frames = 0;
            if (words.size() != 2 || !parseNumber(words[1], &frames))
                return bad(QStringLiteral("disconnect-after <frames>"));
            simulator.disconnectAfter(int(frames));
        } else if (directive == QLatin1String("dives")) {
            quint32 count = 0;
            quint32 samples = 40;
            bool nearEnd = false;
            bool profile = false;
            bool full = false;
            // count and samples are each capped at 5000; every word after the count must be a
            // known flag or samples=N.
            bool ok = words.size() >= 2 && parseNumber(words[1], &count) && count <= 5000;
            for (int i = 2; ok && i < words.size(); ++i) {
                if (words[i] == QLatin1String("near-end"))
                    nearEnd = true;
                else if (words[i] == QLatin1String("profile"))
                    profile = true;
                else if (words[i] == QLatin1String("full"))
                    full = true;
                else if (words[i].startsWith(QLatin1String("samples=")))
                    ok = parseNumber(words[i].mid(8), &samples) && samples <= 5000;
                else
                    ok = false;
            }
            // profile and full exclude each other; with full, samples= is parsed but has no
            // effect.
            if (!ok || (full && profile))
                return bad(QStringLiteral("dives <count> [samples=N] [near-end] [profile|full]"));
            // The dives are numbered from 1, one day apart, each starting at the same time of day.
            const QDateTime first(QDate(2024, 6, 1), QTime(8, 0, 0));
            QList<SimDive> dives;
            if (full) {
                dives = SimDiveDisplay::logBookDives(int(count), first);
            } else {
                for (quint32 i = 0; i < count; ++i) {
                    SimDive dive
                        = SimDiveDisplay::makeDive(int(i) + 1, first.addDays(int(i)), int(samples));
                    if (profile)
                        addDepthProfile(dive);
                    dives.append(dive);
                }
            }
            // From where the display's code logs (above its pictures, after "rig colour").
            const std::uint32_t logDataStart = SimRig::colourLogDataStart(simulator);
            // The start is taken from the simulator, so a "rig colour" line placed earlier in the
            // file moves the dives up to where that code logs.
            SimDiveDisplay display(logDataStart);
            if (logDataStart != SimRig::ColourPicturesStart)
                display.setRelocatedStart(logDataStart);
            if (nearEnd && !dives.isEmpty()) {
                // The middle dive's data runs over the end of the log memory: the rows of the
                // dives before it and of its own up to the middle of its dive fit before the end.
                const int middle = int(dives.size()) / 2;
                // For example, with five dives the middle is index 2: if dives 0 and 1 have 50
                // rows each and dive 2 has 10 pre rows and 40 dive rows, rows is 50 + 50 + 10 + 20
                // = 130, so writing starts 130 rows before the end and dive 2 wraps after 20 of
                // its dive rows.
                quint32 rows = 0;
                for (int i = 0; i < middle; ++i)
                    rows += quint32(dives.at(i).allRows().size());
                rows += quint32(dives.at(middle).preRows.size())
                    + quint32(dives.at(middle).diveRows.size()) / 2;
                display.setWriteAddress(0x2000000 - rows * SimDiveDisplay::RowSize);
            }
            // The dives are added in order and the simulator is seeded once, after all of them.
            for (const SimDive &dive : dives)
                display.addDive(dive);
            display.seed(simulator);
        } else if (directive == QLatin1String("strict-flash")) {
            if (words.size() != 2)
                return bad(QStringLiteral("strict-flash yes|no"));
            const bool strict = words[1] == QLatin1String("yes");
            simulator.withBus([strict](SimBus &bus) { bus.setStrictFlash(strict); });
        } else if (directive == QLatin1String("v1log")) {
            // "v1log mono|colour dives=N [break=BLOCKS] [after=N]": a first-generation log memory.
            if (words.size() < 2
                || (words[1] != QLatin1String("mono") && words[1] != QLatin1String("colour")))
                return bad(QStringLiteral("v1log mono|colour dives=N [break=B] [after=N]"));
            SimV1Log log(words[1] == QLatin1String("mono") ? SimV1Log::Mono : SimV1Log::Colour);
            quint32 dives = 0;
            quint32 erased = 0;
            quint32 after = 0;
            bool broken = false;
            // Every option value must be a number no larger than 2000; a repeated option keeps its
            // last value.
            for (int i = 2; i < words.size(); ++i) {
                const QStringList kv = words[i].split(QLatin1Char('='));
                quint32 v = 0;
                if (kv.size() != 2 || !parseNumber(kv[1], &v) || v > 2000)
                    return bad(QStringLiteral("bad option %1").arg(words[i]));
                if (kv[0] == QLatin1String("dives"))
                    dives = v;
                else if (kv[0] == QLatin1String("break"))
                    erased = v, broken = true;
                else if (kv[0] == QLatin1String("after"))
                    after = v;
                else
                    return bad(QStringLiteral("unknown option %1").arg(kv[0]));
            }
            // The dives, then the break, then the after dives are added in that order, whatever
            // order the options had on the line; without break=, after= has no effect.
            log.addDives(int(dives));
            if (broken) {
                log.addBreak(int(erased));
                log.addDives(int(after));
            }
            log.seed(simulator);
        } else if (directive == QLatin1String("symlink")) {
            if (words.size() != 2)
                return bad(QStringLiteral("symlink <path>"));
            // setSymlink writes its own message, so this error carries no line number.
            if (!simulator.setSymlink(words[1], error))
                return false;
        } else {
            return bad(QStringLiteral("unknown directive %1").arg(directive));
        }
    }
    // Reached only when every line applied; empty text, or text that is only comments, succeeds
    // without changing the simulator.
    return true;
}
