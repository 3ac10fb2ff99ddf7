// The update-file generator's command-line program: each kind it writes loads and validates as
// that kind of update, and bad arguments are refused with a usage text.

#include "device/uploaddata.h"
#include "device/uploadfilereader.h"
#include "tests/support/devicesim/simrig.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Test case for the update-file tool; the files it makes go into m_dir, a temporary directory
// removed with this object, except the relative x.ccr named by badArguments.
class tst_UpdateFileTool : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Runs the tool at the build-time path VY_UPDATEFILE_TOOL and returns its exit code; out, when
    // given, receives all of standard output, read only once the process has ended.
    static int run(const QStringList &arguments, QByteArray *out = nullptr)
    {
        QProcess tool;
        tool.start(QStringLiteral(VY_UPDATEFILE_TOOL), arguments);
        // A tool still running after 30 seconds gives -1, which no test expects, so a hang fails
        // the comparison instead of blocking the run.
        if (!tool.waitForFinished(30000))
            return -1;
        if (out)
            *out = tool.readAllStandardOutput();
        // A crashed process has no meaningful exit code, so mapping it to -1 keeps a crash from
        // passing as success (0) or as a refusal (2).
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

private slots:
    // Each row holds the tool's arguments without the output path, the file type the loader must
    // report, and the text Describe must end with.
    void kinds_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<QString>("description"); // the last line of the description
        // The date is given as ISO text and described as dd/MM/yy, so 2024-12-31 appears as
        // 31/12/24; the version text passes through unchanged.
        QTest::newRow("colour firmware")
            << QStringList {"firmware",  "colour",         "--pages", "12",
                            "--version", "02.00.08.02.12", "--date",  "2024-12-31"}
            << 1003 << "Display Colour, 31/12/24, 02.00.08.02.12";
        QTest::newRow("mono firmware, fix")
            << QStringList {"firmware", "mono", "--fix"} << 1003 << "Fix";
        QTest::newRow("C2 user information")
            << QStringList {"userinfo", "c2"} << 1001 << "User Info Modification";
        QTest::newRow("CO2 sensor") << QStringList {"co2", "--seed", "4"} << 1005
                                    << "CO2 Sensor, 20/11/24, 01.00.07.00.03, Config Present, "
                                       "Eeprom Present";
        // With two names given, the last described line reports the second theme under its own
        // name.
        QTest::newRow("theme") << QStringList {"theme", "--names", "Reef,Night"} << 1007
                               << "Custom Theme 2 - Night";
    }
    void kinds()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, fileType);
        QFETCH(QString, description);
        // The data tag names the file, so each row writes its own file, for example "colour
        // firmware.ccr", spaces and commas included.
        const QString path = m_dir.filePath(QStringLiteral("%1.ccr").arg(QTest::currentDataTag()));
        QByteArray out;
        // Appending to the fetched copy puts the output path last; the tool must exit 0 and print
        // only that path (trimmed of its line end).
        QCOMPARE(run(arguments << path, &out), 0);
        QCOMPARE(out.trimmed(), path.toLocal8Bit());

        UploadData model;
        QString failure;
        QVERIFY2(UploadFileReader::loadFile(path, model, failure), qPrintable(failure));
        QCOMPARE(model.GetFileType(), fileType);
        QVERIFY2(model.Validate(), qPrintable(model.m_errorText));
        QStringList lines;
        model.Describe(lines);
        // Only the last line is compared, so the lines before it may change without breaking this
        // test.
        QCOMPARE(lines.last(), description);
    }

    // A file made with the defaults goes onto the simulated rebreather without the question
    // whether to put older code on it: its code date is the later one, its version no lower.
    void defaultsAreNotOlderThanTheSimulatedRig_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("colour firmware") << QStringList {"firmware", "colour"};
        QTest::newRow("mono firmware") << QStringList {"firmware", "mono"};
        QTest::newRow("C1 firmware") << QStringList {"firmware", "c1"};
        QTest::newRow("CO2 sensor") << QStringList {"co2"};
    }
    void defaultsAreNotOlderThanTheSimulatedRig()
    {
        QFETCH(QStringList, arguments);
        // Every row writes the same name, so each row's checks rely on the tool replacing the
        // previous row's file.
        const QString path = m_dir.filePath(QStringLiteral("default.ccr"));
        QCOMPARE(run(arguments << path), 0);
        UploadData model;
        QString failure;
        QVERIFY2(UploadFileReader::loadFile(path, model, failure), qPrintable(failure));
        QStringList lines;
        model.Describe(lines);
        // "<unit>, dd/MM/yy, AA.BB.CC.DD.EE" for each unit the file carries code for.
        static const QRegularExpression code(QStringLiteral(
            "(\\d\\d/\\d\\d/\\d\\d), \\w\\w\\.\\w\\w\\.(\\w\\w)\\.(\\w\\w)\\.(\\w\\w)"));
        const SimUnit rig;
        // Only the last three parts of the rig's version count, each weighted by 100, so the lower
        // parts count less than the higher ones.
        const int rigVersion
            = rig.codeVersion[2] * 10000 + rig.codeVersion[3] * 100 + rig.codeVersion[4];
        int units = 0;
        for (const QString &line : lines) {
            const QRegularExpressionMatch m = code.match(line);
            if (!m.hasMatch())
                continue;
            ++units;
            const QDate date
                = QDate::fromString(m.captured(1), QStringLiteral("dd/MM/yy")).addYears(100);
            QVERIFY2(date > rig.codeDate,
                     qPrintable(QStringLiteral("%1 is not later than the rig's %2")
                                    .arg(line, rig.codeDate.toString(Qt::ISODate))));
            // The captures are read as hexadecimal: "08", "02", "12" give 8, 2 and 18, so 8*10000
            // + 2*100 + 18 = 80218.
            const int version = m.captured(2).toInt(nullptr, 16) * 10000
                + m.captured(3).toInt(nullptr, 16) * 100 + m.captured(4).toInt(nullptr, 16);
            QVERIFY2(version >= rigVersion, qPrintable(line));
        }
        // Without at least one matching line the loop would check nothing and pass; all lines are
        // shown, joined by '|'.
        QVERIFY2(units > 0, qPrintable(lines.join('|')));
    }

    // Colour firmware carries what a unit reads from it, with the values a released image has:
    // a services relocation block whose log-data start lies in the log memory on its grid, above
    // the pictures the file brings, and whose boot-loader and display-driver ranges lie in the
    // code in that order; nothing over the unit's system information or custom colours. The
    // option for a broken image puts any word there.
    void colourFirmwareCarriesWhatAUnitReads_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<quint32>("logDataStart");
        QTest::addColumn<bool>("usable");
        QTest::newRow("defaults") << QStringList() << 0x100000u << true;
        QTest::newRow("more code") << QStringList {"--pages", "300"} << 0x100000u << true;
        QTest::newRow("log moved down")
            << QStringList {"--log-data-start", "0x40000"} << 0x40000u << true;
        QTest::newRow("broken: off the grid")
            << QStringList {"--log-data-start", "EBF9E6EC"} << 0xEBF9E6ECu << false;
        QTest::newRow("broken: under its pictures")
            << QStringList {"--log-data-start", "10000"} << 0x10000u << false;
        QTest::newRow("broken: unset")
            << QStringList {"--log-data-start", "FFFFFFFF"} << 0xFFFFFFFFu << false;
    }
    void colourFirmwareCarriesWhatAUnitReads()
    {
        QFETCH(QStringList, options);
        QFETCH(quint32, logDataStart);
        QFETCH(bool, usable);
        const QString path = m_dir.filePath(QStringLiteral("colour.ccr"));
        // Every row, the broken ones too, must be written with exit 0 and pass Validate; only the
        // usability check below tells the rows apart.
        QCOMPARE(run(QStringList {"firmware", "colour"} + options + QStringList {path}), 0);
        UploadData model;
        QString failure;
        QVERIFY2(UploadFileReader::loadFile(path, model, failure), qPrintable(failure));
        QVERIFY2(model.Validate(), qPrintable(model.m_errorText));
        const UploadData::Slot &s = model.m_slots[0];
        QCOMPARE(s.m_codeStart, 0x1000u);
        // Reads four bytes low byte first: bytes 00 00 10 00 from the address upward give
        // 0x00100000, as the loop starts at the highest byte and shifts it up.
        const auto word = [&s](quint32 address) {
            quint32 value = 0;
            for (int i = 3; i >= 0; --i)
                value = (value << 8) | quint8(s.m_code.at(int(address - s.m_codeStart) + i));
            return value;
        };
        // The log memory is the display's Profile memory above its 64 KiB log book.
        QCOMPARE(word(0x106C), logDataStart);
        // Usable: in the log memory, on its grid, above the pictures the file brings.
        QVERIFY(s.m_spiPresent);
        // Usable means from 0x10000 to below 0x2000000, a multiple of 2048 and above m_spiEnd;
        // 0x10000 meets the range and the grid, so its row being unusable requires the pictures to
        // end at or above it.
        QCOMPARE(logDataStart >= 0x10000 && logDataStart < 0x2000000 && logDataStart % 2048 == 0
                     && s.m_spiEnd < logDataStart,
                 usable);
        const quint32 sblStart = word(0x1070);
        const quint32 sblEnd = word(0x1074);
        const quint32 tftStart = word(0x1078);
        const quint32 tftEnd = word(0x107C);
        // Both ranges start at or above 0x1400, past pages 2-15, keep the boot loader wholly below
        // the display driver, and end within the code.
        QVERIFY(0x1400 <= sblStart && sblStart < sblEnd && sblEnd < tftStart && tftStart < tftEnd
                && tftEnd <= s.m_codeEnd);
        // Pages 2-15 (0x1080-0x13FF): the system information and the custom colours.
        for (int page = 2; page < 16; ++page)
            QVERIFY2(!s.m_pageUsed.at(page), qPrintable(QString::number(page)));
        // With 64-byte pages from 0x1000, page 1 (0x1040-0x107F) holds the words read above, so it
        // must be used.
        QVERIFY(s.m_pageUsed.at(0) && s.m_pageUsed.at(1) && s.m_pageUsed.at(16));
    }

    void logDataStartIsForColourFirmwareOnly()
    {
        const QString path = m_dir.filePath(QStringLiteral("mono.ccr"));
        // Exit 2 is the refusal code, and the refused run must leave no file behind.
        QCOMPARE(run({"firmware", "mono", "--log-data-start", "10800", path}), 2);
        QVERIFY(!QFile::exists(path));
        QByteArray usage;
        // The usage text must describe each field of the block and the broken values, since this
        // test states them only as text.
        QCOMPARE(run({"--help"}, &usage), 0);
        for (const char *field :
             {"ID area", "configuration", "log-data start", "boot loader and display driver",
              "system", "SPI memory", "below the pictures' end (101A3)",
              "FFFFFFFF leaves it unset, so a", "unit would log from 10000, over the pictures"})
            QVERIFY2(usage.contains(field), field);
    }

    void printsItsLines()
    {
        const QString path = m_dir.filePath("lines.ccr");
        QByteArray out;
        // With --lines the tool prints the file's lines after the path; the last must be the Intel
        // HEX end-of-file record.
        QCOMPARE(run({"firmware", "c1", "--pages", "2", "--lines", path}, &out), 0);
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QCOMPARE(lines.first(), path.toLocal8Bit());
        QVERIFY(lines.at(1).startsWith(":KelB2"));
        QCOMPARE(lines.last(), QByteArray(":00000001FF"));
    }

    void plainFileIsRefusedByTheLoader()
    {
        const QString path = m_dir.filePath("plain.ccr");
        // The tool counts a plain file as written (exit 0), yet the loader must refuse it with
        // exactly this message.
        QCOMPARE(run({"firmware", "c1", "--plain", path}), 0);
        UploadData model;
        QString failure;
        QVERIFY(!UploadFileReader::loadFile(path, model, failure));
        QCOMPARE(failure, QString("~~~Unable to load the data file"));
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList {};
        QTest::newRow("unknown kind") << QStringList {"bootloader", "x.ccr"};
        QTest::newRow("unknown device") << QStringList {"firmware", "co2", "x.ccr"};
        QTest::newRow("no output") << QStringList {"co2"};
        QTest::newRow("bad version") << QStringList {"co2", "--version", "1.2.3", "x.ccr"};
        QTest::newRow("bad date") << QStringList {"co2", "--date", "1999-01-01", "x.ccr"};
        QTest::newRow("unknown option") << QStringList {"co2", "--colour", "x.ccr"};
    }
    void badArguments()
    {
        QFETCH(QStringList, arguments);
        // Each row must be refused with exit 2, whether the arguments are incomplete, unknown or
        // hold a bad value.
        QCOMPARE(run(arguments), 2);
        // The rows name x.ccr relatively, so it would land in the working directory the tool
        // inherits from the test.
        QVERIFY(!QFile::exists("x.ccr"));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_UpdateFileTool)
#include "tst_updatefiletool.moc"
