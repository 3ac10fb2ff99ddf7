// Saving a log in its own kind and the anonymous copy beside it.

#include "logmodel/logmemoryimage.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloggasmanagement.h"
#include "logmodel/vyloginformation.h"
#include "logmodel/vylogsession.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/logfixtures/loglinebuilder.h"
#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

enum Kind { Text = 1, Binary = 2, Secured = 3 };

const QByteArray OwnerName = "Jonathan Q Diver";
const QByteArray OwnerTelephone = "+44 1752 600600 ";
const QByteArray OwnerPostCode = "PL1 3DH Devon UK";

struct SysInfoDevice
{
    int deviceId;
    ImageRegion region;
    int size;
    int userInfoBase;
};

const SysInfoDevice SysInfoDevices[] = {
    {0xB0, DisplaySysInfo, 256, 64},
    {0xBC, ColourSysInfo, 512, 128},
    {0xB2, C1SysInfo, 256, 64},
    {0xB4, C2SysInfo, 256, 64},
};

// A system-information block: patterned bytes with the owner's name, telephone and post code in
// the user information.
QByteArray sysInfoBlock(const SysInfoDevice &device)
{
    QByteArray bytes(device.size, '\0');
    for (int i = 0; i < device.size; ++i)
        bytes[i] = char((i * 7 + device.deviceId) & 0xFF);
    bytes.replace(device.userInfoBase, OwnerName.size(), OwnerName);
    bytes.replace(device.userInfoBase + 18, OwnerTelephone.size(), OwnerTelephone);
    bytes.replace(device.userInfoBase + 36, OwnerPostCode.size(), OwnerPostCode);
    return bytes;
}

// The block as an anonymous copy must hold it, worked out from the field layout.
QByteArray anonymisedBlock(const SysInfoDevice &device)
{
    QByteArray bytes = sysInfoBlock(device);
    const QByteArray name = QByteArray("Anonymous").leftJustified(16, ' ');
    bytes.replace(device.userInfoBase, 16, name);
    bytes.replace(device.userInfoBase + 18, 16, QByteArray(16, ' '));
    bytes.replace(device.userInfoBase + 36, 16, QByteArray(16, ' '));
    return bytes;
}

DiveLogBuilder diveLog(int format)
{
    DiveLogBuilder log(format);
    log.addSurfaceSession(300);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 1500;
    dive.maxDepth = 27.5;
    log.addDive(dive);
    log.addDiveInformation(QStringLiteral("Eddystone"), QStringLiteral("Sea Sprite"));
    log.addGasRecord(1, 12.0, 210.0, 60.0);
    log.addDanEntry(0x01020304, QByteArray("member 0012345 emergency contact"));
    log.addDanEntry(0x01020305, QByteArray("second segment"));
    return log;
}

// A log of the given form that carries the system information of all four devices.
RecordFixtureBuilder fullLog(int format)
{
    RecordFixtureBuilder file = diveLog(format).recordFile();
    for (const SysInfoDevice &device : SysInfoDevices)
        file.addCatalogueBlock(device.deviceId, 0, sysInfoBlock(device));
    // C2's user information once more, as the second of four separately stored blocks of its
    // system information (flash at 0x2040).
    file.addMemoryBlock(0xB4, 1, 0x2040, sysInfoBlock(SysInfoDevices[3]).mid(64, 64));
    return file;
}

bool writeLog(const RecordFixtureBuilder &file, int kind, const QString &path)
{
    switch (kind) {
    case Text:
        return file.writeText(path);
    case Binary:
        return file.writeBinary(path);
    default:
        return file.writeSecured(path);
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int lineType(const QString &line)
{
    return QStringView(line).left(2).toInt(nullptr, 16);
}

// The loaded lines that a save does not rebuild: session rows, memory and DAN lines.
QStringList keptLines(const VyLog &log)
{
    QStringList kept;
    for (const QString &line : log.lines()) {
        const int type = lineType(line);
        if (type < 0x80 || type == 0xB0 || type == 0xB1 || type == 0xD0)
            kept.append(line.toUpper());
    }
    return kept;
}

QStringList linesOfType(const VyLog &log, int type)
{
    QStringList found;
    for (const QString &line : log.lines()) {
        if (lineType(line) == type)
            found.append(line.toUpper());
    }
    return found;
}

void editLog(VyLog &log)
{
    log.information().setLocation(QStringLiteral("Plymouth Breakwater"));
    log.currentSession()->gasManagement().setCylinderSizeSI(2, 15.0);
}

// Runs fn under a file-size limit, as a full disk would stop it.
template<typename Fn>
bool underFileSizeLimit(rlim_t bytes, Fn fn)
{
    rlimit saved {};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return false;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    const bool result = fn();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return result;
}

} // namespace

class tst_VyLogSave : public QObject
{
    Q_OBJECT

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    std::unique_ptr<VyLog> load(const QString &file)
    {
        auto log = std::make_unique<VyLog>();
        const int result = log->loadFile(file);
        if (result != VyLog::LoadOk) {
            qWarning() << "load failed" << result << log->errorText();
            return nullptr;
        }
        return log;
    }

    static void addKinds()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("format");
        for (int format : {1, 2, 3}) {
            QTest::addRow("text, format %d", format) << int(Text) << format;
            QTest::addRow("binary, format %d", format) << int(Binary) << format;
            QTest::addRow("secured, format %d", format) << int(Secured) << format;
        }
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void savedEditsReload_data() { addKinds(); }
    // An edited log saves in its own kind, reloads with its edits and with everything else it
    // held; saving the reloaded log again gives the same file.
    void savedEditsReload()
    {
        QFETCH(int, kind);
        QFETCH(int, format);
        const QString file = path(QStringLiteral("edits-%1-%2.ccl").arg(kind).arg(format));
        QVERIFY(writeLog(fullLog(format), kind, file));

        auto log = load(file);
        QVERIFY(log);
        QCOMPARE(log->fileKind(), kind);
        editLog(*log);
        QVERIFY(log->isModified());
        QSignalSpy modified(log.get(), &VyLog::sendModified);
        QVERIFY2(log->saveFile(false), qPrintable(log->errorText()));
        QVERIFY(!log->isModified());
        QCOMPARE(modified.size(), 1);
        QCOMPARE(modified.at(0).at(0).toBool(), false);

        auto reloaded = load(file);
        QVERIFY(reloaded);
        QCOMPARE(reloaded->fileKind(), kind);
        QCOMPARE(reloaded->information().location(), QStringLiteral("Plymouth Breakwater"));
        QCOMPARE(reloaded->information().diveSite(), QStringLiteral("Eddystone"));
        QCOMPARE(reloaded->information().diveBoat(), QStringLiteral("Sea Sprite"));
        QCOMPARE(reloaded->currentSession()->gasManagement().m_cylinderSizeSI[2], 15.0);
        QCOMPARE(reloaded->currentSession()->gasManagement().m_cylinderSizeSI[1], 12.0);
        QCOMPARE(reloaded->currentSession()->gasManagement().m_pressureIn[1], 210.0);
        QCOMPARE(reloaded->sessionCount(), log->sessionCount());
        QCOMPARE(reloaded->defaultSessionIndex(), log->defaultSessionIndex());
        for (int i = 0; i < log->sessionCount(); ++i) {
            QCOMPARE(reloaded->sessions().at(i)->samples().size(),
                     log->sessions().at(i)->samples().size());
        }
        QCOMPARE(reloaded->information().m_maxDepth, log->information().m_maxDepth);
        QCOMPARE(reloaded->information().m_diveTime, log->information().m_diveTime);
        QCOMPARE(reloaded->memoryImage().ownerName(0xB2), QStringLiteral("Jonathan Q Diver"));
        for (int slot = 0; slot < DanDataFields::FieldCount; ++slot)
            QCOMPARE(reloaded->danData().field(slot), log->danData().field(slot));
        QCOMPARE(linesOfType(*reloaded, 0xD0).size(), 2);
        QStringList before = keptLines(*log);
        QStringList after = keptLines(*reloaded);
        // A text save places Power On rows on multiples of four with empty rows.
        before.removeAll(QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00"));
        after.removeAll(QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00"));
        QCOMPARE(after, before);

        const QByteArray first = readFile(file);
        QVERIFY(reloaded->saveFile(false));
        if (kind == Text) {
            QCOMPARE(readFile(file), first);
        } else {
            // Record files are rescrambled under new seeds; their content stays the same.
            auto third = load(file);
            QVERIFY(third);
            QCOMPARE(third->lines(), reloaded->lines());
        }
    }

    void anonymousCopy_data() { addKinds(); }
    // The anonymous copy lies beside the log with every owner field of all four devices
    // blanked; the log's own file stays as it was and the log counts as saved.
    void anonymousCopy()
    {
        QFETCH(int, kind);
        QFETCH(int, format);
        const QString file = path(QStringLiteral("Ab%1%2.ccl").arg(kind).arg(format));
        const QString copy = path(QStringLiteral("Ab%1%2_Anonymous.ccl").arg(kind).arg(format));
        QVERIFY(writeLog(fullLog(format), kind, file));
        const QByteArray original = readFile(file);

        auto log = load(file);
        QVERIFY(log);
        editLog(*log);
        QVERIFY(log->saveFile(true));
        QVERIFY(!log->isModified());
        QCOMPARE(log->fileName(), file);
        QCOMPARE(readFile(file), original);
        QVERIFY(QFile::exists(copy));

        auto anonymous = load(copy);
        QVERIFY(anonymous);
        QCOMPARE(anonymous->fileKind(), kind);
        const LogMemoryImage &image = anonymous->memoryImage();
        for (const SysInfoDevice &device : SysInfoDevices) {
            QVERIFY(image.isLoaded(device.region));
            QByteArray bytes(device.size, '\0');
            for (int i = 0; i < device.size; ++i)
                bytes[i] = char(image.regionByte(device.region, i));
            QCOMPARE(bytes.toHex(), anonymisedBlock(device).toHex());
        }
        for (int id : {0xB0, 0xB2, 0xB4}) {
            const SystemInformationTexts &texts = image.systemInformation(id);
            QCOMPARE(texts.ownerNameText, QStringLiteral("Anonymous"));
            QCOMPARE(texts.ownerTelephoneText, QString());
            QCOMPARE(texts.ownerPostCodeText, QString());
        }
        // The edits went into the copy; DAN lines and sessions came along unchanged.
        QCOMPARE(anonymous->information().location(), QStringLiteral("Plymouth Breakwater"));
        QCOMPARE(linesOfType(*anonymous, 0xD0), linesOfType(*log, 0xD0));
        QCOMPARE(anonymous->sessionCount(), log->sessionCount());
        // No memory line of any device keeps a trace of the owner, also not the block that
        // holds a part of the system information.
        const QStringList memory = linesOfType(*anonymous, 0xB1);
        QCOMPARE(memory.size(), linesOfType(*log, 0xB1).size());
        for (const QString &line : memory) {
            for (const QByteArray &owner : {OwnerName, OwnerTelephone, OwnerPostCode}) {
                for (int part = 0; part + 4 <= owner.size(); part += 4)
                    QVERIFY(
                        !line.contains(QString::fromLatin1(owner.mid(part, 4).toHex().toUpper())));
            }
        }
        const QStringList before = linesOfType(*log, 0xB1);
        int changed = 0;
        for (int i = 0; i < memory.size(); ++i)
            changed += memory.at(i) != before.at(i) ? 1 : 0;
        QCOMPARE(changed, 5);
    }

    // Only the data line right after a system-information address line is anonymised; it keeps
    // its length and its letter case, and its check pair is made right again.
    void anonymiseSysDataLine_data()
    {
        QTest::addColumn<int>("dataBytes");
        QTest::addColumn<int>("base");
        QTest::addColumn<bool>("lowerCase");
        QTest::addRow("whole block") << 256 << 64 << false;
        QTest::addRow("lower case") << 256 << 64 << true;
        QTest::addRow("colour display") << 512 << 128 << true;
        QTest::addRow("ends inside the telephone") << 90 << 64 << false;
        QTest::addRow("ends before the user information") << 40 << 64 << false;
    }
    void anonymiseSysDataLine()
    {
        QFETCH(int, dataBytes);
        QFETCH(int, base);
        QFETCH(bool, lowerCase);
        QByteArray data(dataBytes, 'Z');
        QString body = QStringLiteral("B1") + QString::fromLatin1(data.toHex().toUpper());
        if (lowerCase)
            body = QStringLiteral("B1") + QString::fromLatin1(data.toHex());
        const QString line = body + LogLineBuilder::checkPair(body);

        const QString result = VyLog::anonymiseSysDataLine(line, base);
        QCOMPARE(result.size(), line.size());
        QCOMPARE(result.right(2), LogLineBuilder::checkPair(result.left(result.size() - 2)));
        QByteArray expected = data;
        const auto blank = [&](int from, const QByteArray &with) {
            for (int i = 0; i < with.size() && base + from + i < dataBytes; ++i)
                expected[base + from + i] = with.at(i);
        };
        blank(0, QByteArray("Anonymous").leftJustified(16, ' '));
        blank(18, QByteArray(16, ' '));
        blank(36, QByteArray(16, ' '));
        const QString resultData = result.mid(2, 2 * dataBytes);
        QCOMPARE(QByteArray::fromHex(resultData.toLatin1()).toHex(), expected.toHex());
        QCOMPARE(resultData == resultData.toLower(), lowerCase);
    }

    // A text log whose second Power On is its sixth session row gets three empty rows before it;
    // a Power On that is the fifth row gets none. Saving again adds none.
    void fillerRowsBeforePowerOn_data()
    {
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<int>("fillers");
        QTest::addRow("five rows before") << 5 << 3;
        QTest::addRow("four rows before") << 4 << 0;
        QTest::addRow("six rows before") << 6 << 2;
    }
    void fillerRowsBeforePowerOn()
    {
        QFETCH(int, rowsBefore);
        QFETCH(int, fillers);
        const QString filler = QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00");
        const DiveLogBuilder built = diveLog(1);
        // The builder pads sessions itself; take its rows without the padding, keep the first
        // session's rows up to rowsBefore (it has more), then the dive session.
        QStringList rows = built.sessionLines();
        rows.removeAll(filler);
        int secondPowerOn = -1;
        for (int i = 1; i < rows.size(); ++i) {
            if (lineType(rows.at(i)) == 0x00) {
                secondPowerOn = i;
                break;
            }
        }
        QVERIFY(secondPowerOn > rowsBefore);
        // Format-1 logs must have a Start of Dive before an off-boundary Power On: the kept rows
        // are the Power On, then Start of Dive rows of the dive, then the rest.
        QStringList firstSession;
        firstSession << rows.first();
        for (const QString &row : rows) {
            if (lineType(row) == 0x03) {
                while (firstSession.size() < rowsBefore)
                    firstSession << row;
                break;
            }
        }
        QCOMPARE(firstSession.size(), rowsBefore);
        const QStringList lines = firstSession + rows.mid(secondPowerOn);
        const QString file = path(QStringLiteral("filler%1.ccl").arg(rowsBefore));
        QVERIFY(RecordFixtureBuilder::writeFile(file, (lines.join(u'\n') + u'\n').toUtf8()));

        auto log = load(file);
        QVERIFY(log);
        QVERIFY(log->saveFile(false));
        const QStringList saved = QString::fromUtf8(readFile(file)).split(u'\n');
        QCOMPARE(saved.mid(rowsBefore, fillers), QStringList(QList<QString>(fillers, filler)));
        QCOMPARE(saved.at(rowsBefore + fillers), rows.at(secondPowerOn));
        int row = 0;
        for (const QString &line : saved) {
            // Empty rows count as rows; the user and memory lines follow all rows.
            if ((lineType(line) > 0x7F && line != filler) || line.isEmpty())
                continue;
            if (lineType(line) == 0x00 && line != filler)
                QCOMPARE(row % 4, 0);
            ++row;
        }
        const QByteArray first = readFile(file);
        auto reloaded = load(file);
        QVERIFY(reloaded);
        QCOMPARE(reloaded->sessionCount(), log->sessionCount());
        QVERIFY(reloaded->saveFile(false));
        QCOMPARE(readFile(file), first);
    }

    // Blank lines are no records: a save drops them and writes what the same log without them
    // would give, wherever they stood and however many there were. Saving again changes nothing.
    void blankLinesAreDropped_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("where"); // "end", or "row N" before session row N
        QTest::addColumn<QString>("blank");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("crlf");
        for (int format : {1, 2, 3})
            QTest::addRow("format %d, 1000 at the end", format) << format << "end"
                                                                << "" << 1000 << false;
        QTest::addRow("one inside a dive") << 2 << "row 40"
                                           << "" << 1 << false;
        QTest::addRow("three inside a dive, CRLF") << 3 << "row 41"
                                                   << "" << 3 << true;
        QTest::addRow("white space inside a dive") << 3 << "row 42"
                                                   << " \t  " << 1 << false;
        QTest::addRow("white space at the end, format 1") << 1 << "end"
                                                          << "    " << 5 << false;
    }
    void blankLinesAreDropped()
    {
        QFETCH(int, format);
        QFETCH(QString, where);
        QFETCH(QString, blank);
        QFETCH(int, count);
        QFETCH(bool, crlf);
        const QString plain = path(QStringLiteral("plain-%1.ccl").arg(QTest::currentDataTag()));
        const QString blanks = path(QStringLiteral("blanks-%1.ccl").arg(QTest::currentDataTag()));
        QVERIFY(diveLog(format).writeText(plain));
        QStringList lines = QString::fromUtf8(readFile(plain)).split(u'\n');
        QCOMPARE(lines.takeLast(), QString()); // the final line end
        int at = int(lines.size());
        if (where.startsWith(QLatin1String("row "))) {
            const int row = where.mid(4).toInt();
            at = -1;
            for (int i = 0, rows = 0; i < lines.size(); ++i) {
                if (VyLog::headerLineKind(lines.at(i)) == 0 && lineType(lines.at(i)) < 0x80
                    && rows++ == row) {
                    at = i;
                    break;
                }
            }
            QVERIFY(at > 0);
            // Inside a dive: neither a Power On nor the row after one.
            QVERIFY(lineType(lines.at(at)) != 0x00 && lineType(lines.at(at - 1)) != 0x00);
        }
        for (int i = 0; i < count; ++i)
            lines.insert(at, blank);
        QString text = lines.join(u'\n') + u'\n';
        if (crlf)
            text.replace(u'\n', QStringLiteral("\r\n"));
        QVERIFY(RecordFixtureBuilder::writeFile(blanks, text.toUtf8()));

        auto plainLog = load(plain);
        auto blankLog = load(blanks);
        QVERIFY(plainLog);
        QVERIFY(blankLog);
        QCOMPARE(blankLog->sessionCount(), plainLog->sessionCount());
        QVERIFY(plainLog->saveFile(false));
        QVERIFY(blankLog->saveFile(false));
        const QByteArray expected = readFile(plain);
        QCOMPARE(readFile(blanks), expected);

        auto reloaded = load(blanks);
        auto plainReloaded = load(plain);
        QVERIFY(reloaded);
        QVERIFY(plainReloaded);
        QCOMPARE(reloaded->sessionCount(), plainLog->sessionCount());
        QCOMPARE(reloaded->lines(), plainReloaded->lines());
        QVERIFY(reloaded->saveFile(false));
        QCOMPARE(readFile(blanks), expected);
    }

    // The save reads a text log's lines as the loader does: a damaged row that still passes its
    // check keeps a lone carriage return inside it, and comes back as one row, not as two that
    // would stop the next load.
    void carriageReturnInsideARow()
    {
        const QString file = path(QStringLiteral("carriagereturn.ccl"));
        QVERIFY(diveLog(2).writeText(file));
        QStringList lines = QString::fromUtf8(readFile(file)).split(u'\n');
        qsizetype sample = -1;
        for (qsizetype i = 0; i < lines.size() && sample < 0; ++i) {
            if (lines.at(i).startsWith(QLatin1String("06")))
                sample = i;
        }
        QVERIFY(sample > 0);
        // Two carriage returns make one pair that reads 0: the check pair stays right.
        lines[sample].insert(10, QStringLiteral("\r\r"));
        QVERIFY(RecordFixtureBuilder::writeFile(file, lines.join(u'\n').toUtf8()));

        auto log = load(file);
        QVERIFY(log);
        QVERIFY(log->lines().contains(lines.at(sample)));
        QVERIFY(log->saveFile(false));
        auto reloaded = load(file);
        QVERIFY(reloaded);
        QCOMPARE(reloaded->sessionCount(), log->sessionCount());
        QVERIFY(reloaded->lines().contains(lines.at(sample)));
    }

    // A save that cannot be written reports failure, leaves the file that was there and keeps
    // the log marked modified.
    void failedSave_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("errorText");
        const QStringList kinds {QString(), QStringLiteral("text"), QStringLiteral("binary"),
                                 QStringLiteral("secured")};
        for (int kind : {int(Text), int(Binary), int(Secured)}) {
            const QString record = QStringLiteral("Binary file save unable to save target file");
            QTest::addRow("%s, full disk", qPrintable(kinds[kind]))
                << kind << QStringLiteral("full disk")
                << (kind == Text ? QStringLiteral("Unable to write the file") : record);
            // A folder under the copy's name is no file to replace: refused with its path.
            QTest::addRow("%s, anonymous target is a folder", qPrintable(kinds[kind]))
                << kind << QStringLiteral("target is a folder")
                << QStringLiteral("%1 is a link or a special file, not a regular file: it was "
                                  "not replaced.");
            QTest::addRow("%s, source gone", qPrintable(kinds[kind]))
                << kind << QStringLiteral("source gone")
                << (kind == Text ? QStringLiteral("Unable to open the file")
                        : kind == Binary
                        ? QStringLiteral("Binary file save unable to open source file")
                        : QStringLiteral("Secured file save unable to open source file"));
        }
    }
    void failedSave()
    {
        QFETCH(int, kind);
        QFETCH(QString, failure);
        QFETCH(QString, errorText);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("dive.ccl"));
        QVERIFY(writeLog(fullLog(2), kind, file));
        const QByteArray original = readFile(file);
        auto log = load(file);
        QVERIFY(log);
        editLog(*log);

        bool saved = true;
        if (failure == QLatin1String("full disk")) {
            saved = underFileSizeLimit(rlim_t(original.size() / 4),
                                       [&log] { return log->saveFile(false); });
        } else if (failure == QLatin1String("target is a folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dive_Anonymous.ccl")));
            saved = log->saveFile(true);
        } else {
            QVERIFY(QFile::remove(file));
            saved = log->saveFile(false);
        }
        QVERIFY(!saved);
        QCOMPARE(log->errorText(),
                 errorText.contains(QLatin1String("%1"))
                     ? errorText.arg(dir.filePath(QStringLiteral("dive_Anonymous.ccl")))
                     : errorText);
        QVERIFY(log->isModified());
        if (failure != QLatin1String("source gone"))
            QCOMPARE(readFile(file), original);
        // No half-written file is left behind.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(left,
                 failure == QLatin1String("source gone")
                     ? QStringList()
                     : QStringList {QStringLiteral("dive.ccl")});
    }

    // A log that is not loaded, or whose load stopped before its end, is never written.
    void unloadedLogIsNotSaved()
    {
        VyLog empty;
        QVERIFY(!empty.saveFile(false));
        QVERIFY(!empty.saveFile(true));

        const QString file = path(QStringLiteral("broken.ccl"));
        QStringList lines = QString::fromUtf8(fullLog(2).text()).split(u'\n');
        // A wrong check pair on a session row stops the load there.
        for (QString &line : lines) {
            if (lineType(line) == 0x06) {
                line[line.size() - 1] = line.at(line.size() - 1) == u'0' ? u'1' : u'0';
                break;
            }
        }
        QVERIFY(RecordFixtureBuilder::writeFile(file, lines.join(u'\n').toUtf8()));
        const QByteArray original = readFile(file);
        VyLog log;
        QCOMPARE(log.loadFile(file), int(VyLog::LoadLineChecksum));
        QVERIFY(!log.saveFile(false));
        QCOMPARE(readFile(file), original);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_VyLogSave)
#include "tst_vylogsave.moc"
