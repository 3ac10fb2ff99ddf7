// Writes an update file (".ccr") to try the upload dialog with by hand.
//
//   vy-updatefile firmware mono|colour|c1|c2 [options] OUT.ccr
//   vy-updatefile userinfo mono|colour|c1|c2 [options] OUT.ccr
//   vy-updatefile co2 [options] OUT.ccr
//   vy-updatefile theme [--names NAME1,NAME2] [--seed N] OUT.ccr
//
// Options of the record-file kinds:
//   --pages N          about N pages of 64 bytes of code (default 40)
//   --seed N           pattern of the data (default 1)
//   --version A.B.C.D.E   version bytes of the ID area, hexadecimal (default 01.00.07.00.03)
//   --date YYYY-MM-DD  code date of the ID area (default 2024-11-20, later than the code of
//                      the simulated rebreather, so an upload asks nothing about older code)
//   --log-data-start X  colour firmware only: the log-data start its services relocation block
//                      gives, hexadecimal (default 100000, where the simulated colour display's
//                      own code logs from). The program refuses to write an image whose start
//                      lies outside the log memory (10000-1FFFFFF), off its 2048-byte grid, or
//                      at or below the end of the pictures the image brings (from 10000);
//                      FFFFFFFF leaves the start unset, so a unit would log from 10000, over the
//                      pictures, and is refused as well
//   --fix              set the file's fix flag
//   --plain            write the plain record file instead of the secured one (the program
//                      refuses it; useful to see that)
//   --lines            also print the upload-data lines to standard output
//
// What a firmware file holds, as a unit reads it:
//   ID area (0x200000)  code date and version: the unit shows them and the upload compares them
//                       with its own code's
//   configuration       (displays) bytes 0-1 as the display checks them (colour 1C 19, mono
//                       low bits 2)
//   code                pseudo-random pages of the device's firmware range; the units' system
//                       information (serial number, owner) and custom colours are left alone
//   colour display:
//     services relocation block (0x1000-0x107F): at 0x106C the log-data start, at
//       0x1070-0x107F the boot loader's and the display driver's first and last addresses
//       (little-endian words, the driver after the loader over the first half of the code);
//       the other bytes erased (FF)
//     code from 0x1400, after the system information (0x1080-0x127F) and custom colours
//     SPI data (pictures and fonts) from 0x10000 in the display's SPI memory, below the log
//       (the simulated colour display keeps its own there, and its dives above 0x100000)
//
// The program's upload dialog loads the file; the device simulator (vy-devicesim) stands in
// for the rebreather.

#include "tests/support/updatefiles/updatefilebuilder.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>
#include <QTextStream>

#include <array>

namespace {

int deviceFromName(const QString &name)
{
    static const struct
    {
        const char *name;
        int id;
    } devices[] = {
        {"mono", UpdateFileBuilder::MonoDisplay},
        {"colour", UpdateFileBuilder::ColourDisplay},
        {"c1", UpdateFileBuilder::C1},
        {"c2", UpdateFileBuilder::C2},
    };
    for (const auto &d : devices) {
        if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
            return d.id;
    }
    return -1;
}

bool parseVersion(const QString &text, std::array<quint8, 5> &version)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 5)
        return false;
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        const uint v = parts[i].toUInt(&ok, 16);
        if (!ok || v > 0xFF)
            return false;
        version[size_t(i)] = quint8(v);
    }
    return true;
}

// The last address of the pictures the colour firmware writes, for the usage.
QString picturesEnd()
{
    const UpdateFileBuilder::Block block
        = UpdateFileBuilder::firmware(UpdateFileBuilder::ColourDisplay).blocks().first();
    const quint32 last = block.spiStart() + quint32(block.spiImage().size()) - 1;
    return QString::number(last, 16).toUpper();
}

int usage(QTextStream &err, int code)
{
    err << "usage: vy-updatefile firmware|userinfo mono|colour|c1|c2 [options] OUT.ccr\n"
           "       vy-updatefile co2 [options] OUT.ccr\n"
           "       vy-updatefile theme [--names NAME1,NAME2] [--seed N] OUT.ccr\n"
           "options:\n"
           "  --pages N            about N pages of 64 bytes of code (default 40)\n"
           "  --seed N             pattern of the data (default 1)\n"
           "  --version A.B.C.D.E  code version of the ID area, hex (default 01.00.07.00.03)\n"
           "  --date YYYY-MM-DD    code date of the ID area (default 2024-11-20)\n"
           "  --log-data-start X   colour firmware: log-data start, hex (default 100000); one\n"
           "                       outside 10000-1FFFFFF, off its 2048-byte grid or at or\n"
           "                       below the pictures' end ("
        << picturesEnd()
        << ") makes a broken image the\n"
           "                       program refuses to write; FFFFFFFF leaves it unset, so a\n"
           "                       unit would log from 10000, over the pictures: refused too\n"
           "  --fix                set the file's fix flag\n"
           "  --plain              write the plain record file (the program refuses it)\n"
           "  --lines              also print the upload-data lines\n"
           "a firmware file holds, as a unit reads it:\n"
           "  ID area              code date and version, compared with the unit's own\n"
           "  configuration        (displays) the bytes the display checks\n"
           "  code                 pages of the firmware range, never over the unit's system\n"
           "                       information (serial number, owner) or custom colours\n"
           "  colour display:      services relocation block 0x1000-0x107F: log-data start\n"
           "                       at 0x106C, boot loader and display driver ranges at\n"
           "                       0x1070-0x107F (little-endian words); code from 0x1400;\n"
           "                       pictures and fonts from 0x10000 of its SPI memory, below\n"
           "                       the log, where the simulated display keeps its own\n";
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QLatin1String("--help")))
        return usage(out, 0);
    if (args.isEmpty())
        return usage(err, 2);

    const QString kind = args.takeFirst();
    int device = -1;
    if (kind == QLatin1String("firmware") || kind == QLatin1String("userinfo")) {
        device = args.isEmpty() ? -1 : deviceFromName(args.takeFirst());
        if (device < 0)
            return usage(err, 2);
    } else if (kind != QLatin1String("co2") && kind != QLatin1String("theme")) {
        return usage(err, 2);
    }

    int pages = 40;
    quint32 seed = 1;
    std::array<quint8, 5> version = {0x01, 0x00, 0x07, 0x00, 0x03};
    QDate date(2024, 11, 20);
    quint32 logDataStart = UpdateFileBuilder::ColourLogDataStart;
    bool logDataStartGiven = false;
    bool fix = false;
    bool plain = false;
    bool printLines = false;
    QStringList names = {QStringLiteral("Reef"), QStringLiteral("Night")};
    QString output;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (a == QLatin1String("--pages") && hasValue) {
            pages = args[++i].toInt(&ok);
            ok = ok && pages > 0 && pages <= 2000;
        } else if (a == QLatin1String("--seed") && hasValue) {
            seed = args[++i].toUInt(&ok);
        } else if (a == QLatin1String("--version") && hasValue) {
            ok = parseVersion(args[++i], version);
        } else if (a == QLatin1String("--date") && hasValue) {
            date = QDate::fromString(args[++i], Qt::ISODate);
            ok = date.isValid() && date.year() >= 2000 && date.year() < 2256;
        } else if (a == QLatin1String("--names") && hasValue) {
            names = args[++i].split(QLatin1Char(','));
            ok = names.size() == 2;
        } else if (a == QLatin1String("--log-data-start") && hasValue) {
            QString text = args[++i];
            if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                text = text.mid(2);
            logDataStart = text.toUInt(&ok, 16);
            logDataStartGiven = true;
        } else if (a == QLatin1String("--fix")) {
            fix = true;
        } else if (a == QLatin1String("--plain")) {
            plain = true;
        } else if (a == QLatin1String("--lines")) {
            printLines = true;
        } else if (!a.startsWith(QLatin1Char('-')) && output.isEmpty()) {
            output = a;
        } else {
            ok = false;
        }
        if (!ok) {
            err << "vy-updatefile: bad argument " << a << "\n";
            return usage(err, 2);
        }
    }
    if (output.isEmpty())
        return usage(err, 2);
    if (logDataStartGiven
        && (kind != QLatin1String("firmware") || device != UpdateFileBuilder::ColourDisplay)) {
        err << "vy-updatefile: --log-data-start is for colour firmware only\n";
        return usage(err, 2);
    }

    if (kind == QLatin1String("theme")) {
        const QByteArray text = UpdateFileBuilder::themeText(names[0], names[1],
                                                             UpdateFileBuilder::themeColours(seed));
        if (!UpdateFileBuilder::writeFile(output, text)) {
            err << "vy-updatefile: cannot write " << output << "\n";
            return 1;
        }
        out << output << "\n";
        return 0;
    }

    UpdateFileBuilder builder = kind == QLatin1String("firmware")
        ? UpdateFileBuilder::firmware(device, pages, seed, logDataStart)
        : kind == QLatin1String("userinfo") ? UpdateFileBuilder::userInfo(device, seed)
                                            : UpdateFileBuilder::co2Sensor(pages, seed);
    builder.setFix(fix);
    if (!builder.blocks().first().id.isEmpty())
        builder.block(0).id = UpdateFileBuilder::idArea(date, version);
    const QByteArray bytes = plain ? builder.plainFile() : builder.securedFile();
    if (!UpdateFileBuilder::writeFile(output, bytes)) {
        err << "vy-updatefile: cannot write " << output << "\n";
        return 1;
    }
    out << output << "\n";
    if (printLines) {
        for (const QString &line : builder.lines())
            out << line << "\n";
    }
    return 0;
}
