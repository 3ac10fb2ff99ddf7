/*
 * Checks the core string, hex and number helpers against Qt Test data tables. Each X_data slot
 * fills rows, and slot X fetches one row at a time and compares the helper's result with the
 * expected column. initTestCase_data adds a global locale column, so every test function runs once
 * per locale. init makes that locale the default before each run, and cleanupTestCase puts the C
 * locale back. logBanner reroutes Qt's message handler through the file-scope capture pointer to
 * record what the banner helpers print.
 */
#include "core/helpers.h"

#include <QtTest>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

// Every test function runs twice: once in the C locale and once with a German default locale,
// whose "," decimal separator must never reach the texts these helpers write.

namespace {

// Edge-case inputs for the double tables; NaN and infinity are checked separately because they
// fail every ordinary comparison and conversion.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Decodes the literal explicitly as UTF-8, so the degree sign in the expected DMS texts compares
// equal to the helpers' output.
QString degreeText(const char *text)
{
    return QString::fromUtf8(text);
}

// Type and text of each captured message, kept in arrival order, so index i in both lists belongs
// to the same message.
struct CapturedMessages
{
    QList<QtMsgType> types;
    QStringList texts;
};

// Target of captureHandler. It is non-null only while logBanner has the handler installed, so
// messages arriving at any other time are dropped rather than written to an object that no longer
// exists.
CapturedMessages *capture = nullptr;

// Matches the QtMessageHandler signature; the log context is not needed by the checks and is
// ignored.
void captureHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (capture) {
        capture->types.append(type);
        capture->texts.append(message);
    }
}

} // namespace

class tst_Helpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanupTestCase();

    void lineChecksum_data();
    void lineChecksum();
    void toHex_data();
    void toHex();
    void toHexOfSignedValues();
    void hexDigitValue();
    void hexToUInt_data();
    void hexToUInt();
    void frcToSeconds_data();
    void frcToSeconds();
    void frcHighToSeconds_data();
    void frcHighToSeconds();
    void hexToFloat_data();
    void hexToFloat();
    void deviceFloatToDouble_data();
    void deviceFloatToDouble();
    void hexToLatin1_data();
    void hexToLatin1();
    void codeVersionNumber_data();
    void codeVersionNumber();
    void u32BigEndian();
    void names_data();
    void names();
    void gasMixNameInt_data();
    void gasMixNameInt();
    void gasMixNameDouble_data();
    void gasMixNameDouble();
    void degreesToDmsText_data();
    void degreesToDmsText();
    void latLongText();
    void dmsToDegrees_data();
    void dmsToDegrees();
    void durationText_data();
    void durationText();
    void isSerialNumberText_data();
    void isSerialNumberText();
    void approxEqual_data();
    void approxEqual();
    void logBanner();
};

// Global data: Qt Test repeats every test function once for each row here. The German row puts ','
// as the decimal separator into the default locale.
void tst_Helpers::initTestCase_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
}

void tst_Helpers::init()
{
    // Reads the global row of the current run; it must be applied in init because the default
    // locale is process-wide and each run needs its own.
    QFETCH_GLOBAL(QLocale, locale);
    QLocale::setDefault(locale);
}

void tst_Helpers::cleanupTestCase()
{
    // Leaves the C locale behind so nothing that runs after the tests inherits the German default.
    QLocale::setDefault(QLocale::c());
}

// The checksum is the XOR of the text's two-digit hex pairs, printed as two uppercase digits. A
// line is valid only when that XOR is 00, its length is even and it holds more than one pair.
// Lower-case digits are accepted.
void tst_Helpers::lineChecksum_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("checksum");
    QTest::addColumn<bool>("valid");

    // Empty text XORs to 00 but has no pairs, so it is not valid.
    QTest::newRow("empty") << ""
                           << "00" << false;
    QTest::newRow("0102") << "0102"
                          << "03" << false;
    // The lone final digit is read on its own as 0x0C: 0xAB ^ 0x0C = 0xA7. The odd length makes
    // the line invalid anyway.
    QTest::newRow("odd length") << "ABC"
                                << "A7" << false;
    QTest::newRow("0101") << "0101"
                          << "00" << true;
    QTest::newRow("three pairs") << "010203"
                                 << "00" << true;
    QTest::newRow("too short") << "00"
                               << "00" << false;
    // 0xA0 ^ 0xB1 = 0x11, which is not zero, so the line fails. The next row shows that lower case
    // on its own is accepted.
    QTest::newRow("lower case") << "a0b1"
                                << "11" << false;
    QTest::newRow("lower case valid") << "abAB"
                                      << "00" << true;
    QTest::newRow("single digit") << "F"
                                  << "0F" << false;
    // A pair that does not parse counts as 0, so damage can cancel out.
    QTest::newRow("damaged pairs") << "G1ZZ"
                                   << "00" << true;
    // 0x0A ^ 0 (for the unparsable G1) ^ 0x05 = 0x0F.
    QTest::newRow("damaged pair") << "0AG105"
                                  << "0F" << false;
    QTest::newRow("log line") << "01123456789ABCDEF0"
                              << "01" << false;
    // Appending the checksum byte 01 to the previous line makes the total XOR 00.
    QTest::newRow("log line with check") << "01123456789ABCDEF001"
                                         << "00" << true;
}

void tst_Helpers::lineChecksum()
{
    QFETCH(QString, text);
    QFETCH(QString, checksum);
    QFETCH(bool, valid);
    QCOMPARE(LineChecksumHex(text), checksum);
    QCOMPARE(IsLineChecksumValid(text), valid);
}

// ToHex keeps only the lowest width hex digits in upper case and pads with zeros on the left; a
// width of zero or below gives empty text.
void tst_Helpers::toHex_data()
{
    QTest::addColumn<quint64>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");

    QTest::newRow("cut") << quint64(0x12345) << 4 << "2345";
    QTest::newRow("padded") << quint64(0x1A) << 4 << "001A";
    QTest::newRow("zero") << quint64(0) << 2 << "00";
    QTest::newRow("255") << quint64(255) << 2 << "FF";
    QTest::newRow("5") << quint64(5) << 2 << "05";
    // 999 is 0x3E7, and width 2 keeps only the last two digits, E7.
    QTest::newRow("999") << quint64(999) << 2 << "E7";
    QTest::newRow("address") << quint64(0x200000) << 8 << "00200000";
    QTest::newRow("all bits") << ~quint64(0) << 16 << "FFFFFFFFFFFFFFFF";
    // Widths past 16 digits keep padding: 17 zeros, then ABC.
    QTest::newRow("wider than 64 bits") << quint64(0xABC) << 20 << "00000000000000000ABC";
    QTest::newRow("width 0") << quint64(0x12) << 0 << "";
    QTest::newRow("negative width") << quint64(0x12) << -4 << "";
}

void tst_Helpers::toHex()
{
    QFETCH(quint64, value);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(ToHex(value, width), expected);
}

void tst_Helpers::toHexOfSignedValues()
{
    // Signed callers pass ints straight in; they arrive sign-extended.
    const int minusOne = -1;
    QCOMPARE(ToHex(minusOne, 8), QStringLiteral("FFFFFFFF"));
    // -2 widens to all ones except the lowest bit, and width 4 keeps FFFE.
    const qint8 minusTwo = -2;
    QCOMPARE(ToHex(minusTwo, 4), QStringLiteral("FFFE"));
}

void tst_Helpers::hexDigitValue()
{
    // Every UTF-16 unit against the C library's reading of one character: only the 22 ASCII hex
    // digits have a value; the digits and letters of other scripts (fullwidth, Arabic-Indic...),
    // signs and blanks have none.
    int digits = 0;
    // Covers every UTF-16 code unit, 0 to 0xFFFF, so a helper that also takes non-ASCII digits
    // fails on the first one.
    for (int u = 0; u <= 0xFFFF; ++u) {
        int expected = -1;
        // std::isxdigit is only called below 128, because <cctype> functions are undefined for
        // values that are neither EOF nor an unsigned char.
        if (u < 128 && std::isxdigit(u)) {
            const char text[2] = {char(u), '\0'};
            // A one-character string in base 16 gives that digit's value, 0 to 15, as the
            // reference.
            expected = int(std::strtol(text, nullptr, 16));
        }
        const int value = HexDigitValue(char16_t(u));
        if (value != expected)
            QFAIL(qPrintable(QStringLiteral("U+%1 gives %2, not %3")
                                 .arg(u, 4, 16, QLatin1Char('0'))
                                 .arg(value)
                                 .arg(expected)));
        digits += value >= 0 ? 1 : 0;
    }
    // 22 is the ten decimal digits plus a to f and A to F.
    QCOMPARE(digits, 22);
}

// Any text that is not wholly hex, is empty, or is above 32 bits gives 0; a value is not wrapped
// to 32 bits. Leading zeros may push the text past 8 digits.
void tst_Helpers::hexToUInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("expected");

    QTest::newRow("upper") << "1A" << quint32(0x1A);
    QTest::newRow("lower") << "ff" << quint32(0xFF);
    QTest::newRow("32 bits") << "FFFFFFFF" << quint32(0xFFFFFFFF);
    QTest::newRow("leading zeros") << "000000000001" << quint32(1);
    QTest::newRow("over 32 bits") << "100000000" << quint32(0);
    QTest::newRow("empty") << "" << quint32(0);
    QTest::newRow("not hex") << "xyz" << quint32(0);
    QTest::newRow("trailing junk") << "12G" << quint32(0);
    QTest::newRow("negative") << "-1" << quint32(0);
}

void tst_Helpers::hexToUInt()
{
    QFETCH(QString, text);
    QFETCH(quint32, expected);
    QCOMPARE(HexToUInt(text), expected);
    // HexToDouble must agree with HexToUInt on every row, including the 0 returned for rejected
    // text.
    QCOMPARE(HexToDouble(text), double(expected));
}

// Takes exactly 8 or 12 hex digits, reads them as bytes with the least significant first, and
// divides by 4096. For 00 10 00 00 the value is 0x1000 = 4096, so 1.0 second. Any other length,
// any non-hex character or a sign gives -1.0.
void tst_Helpers::frcToSeconds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");

    QTest::newRow("8 characters") << "00100000" << 1.0;
    QTest::newRow("12 characters") << "001000000000" << 1.0;
    QTest::newRow("least significant first") << "01000000" << 1.0 / 4096;
    QTest::newRow("lower case") << "ff0f0000" << 0x0FFF / 4096.0;
    // The 01 is the fifth byte, so the value is 2^32, which is then divided by 4096.
    QTest::newRow("high bytes") << "000000000100" << double(quint64(1) << 32) / 4096;
    QTest::newRow("48 bits") << "FFFFFFFFFFFF" << double((quint64(1) << 48) - 1) / 4096;
    QTest::newRow("10 characters") << "0010000000" << -1.0;
    QTest::newRow("7 characters") << "0010000" << -1.0;
    QTest::newRow("empty") << "" << -1.0;
    // A lenient decoder skips the bad character and still finds four bytes.
    QTest::newRow("non-hex last") << "0010000G" << -1.0;
    QTest::newRow("non-hex middle") << "00100 00" << -1.0;
    // A leading minus sign is rejected like any other non-hex character.
    QTest::newRow("sign") << "-0100000" << -1.0;
}

void tst_Helpers::frcToSeconds()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QCOMPARE(FrcToSeconds(text), seconds);
}

// Takes exactly 4 hex digits as two bytes with the low byte first and multiplies by 1048576
// (2^20). For example, "0001" gives 256 × 2^20. Anything else, a blank included, gives -1.0.
void tst_Helpers::frcHighToSeconds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");

    QTest::newRow("one") << "0100" << 1048576.0;
    QTest::newRow("high byte second") << "0001" << 256.0 * 1048576;
    QTest::newRow("all bits") << "FFFF" << 65535.0 * 1048576;
    QTest::newRow("lower case") << "ff00" << 255.0 * 1048576;
    QTest::newRow("zero") << "0000" << 0.0;
    QTest::newRow("5 characters") << "01000" << -1.0;
    QTest::newRow("3 characters") << "010" << -1.0;
    QTest::newRow("not hex") << "01G0" << -1.0;
    QTest::newRow("blank") << " 100" << -1.0;
}

void tst_Helpers::frcHighToSeconds()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QCOMPARE(FrcHighToSeconds(text), seconds);
}

// Exactly 8 upper-case hex digits are read, most significant first, as the bits of an IEEE-754
// single: 3F800000 is 1.0. Lower case, other lengths and non-hex text all give 0.0.
void tst_Helpers::hexToFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("expected");

    QTest::newRow("one") << "3F800000" << 1.0f;
    QTest::newRow("minus one") << "BF800000" << -1.0f;
    QTest::newRow("pi") << "40490FDB" << 3.14159274f;
    QTest::newRow("lower case") << "3f800000" << 0.0f;
    QTest::newRow("seven digits") << "3F80000" << 0.0f;
    QTest::newRow("nine digits") << "3F8000000" << 0.0f;
    QTest::newRow("not hex") << "3F80000G" << 0.0f;
    QTest::newRow("empty") << "" << 0.0f;
}

void tst_Helpers::hexToFloat()
{
    QFETCH(QString, text);
    QFETCH(float, expected);
    QCOMPARE(HexToFloat(text), expected);
}

// b3 is the biased exponent byte, the top bit of b2 is the sign, and the remaining 23 bits are the
// mantissa. This is IEEE single precision with the sign moved. For example, pi is 0x40490FDB in
// IEEE form and DB 0F 49 80 here, and -3.5 (IEEE C0600000) is 00 00 E0 80.
void tst_Helpers::deviceFloatToDouble_data()
{
    QTest::addColumn<int>("b0");
    QTest::addColumn<int>("b1");
    QTest::addColumn<int>("b2");
    QTest::addColumn<int>("b3");
    QTest::addColumn<double>("expected");

    QTest::newRow("one") << 0x00 << 0x00 << 0x00 << 0x7F << 1.0;
    QTest::newRow("minus one") << 0x00 << 0x00 << 0x80 << 0x7F << -1.0;
    QTest::newRow("zero") << 0x00 << 0x00 << 0x00 << 0x00 << 0.0;
    QTest::newRow("two") << 0x00 << 0x00 << 0x00 << 0x80 << 2.0;
    QTest::newRow("half") << 0x00 << 0x00 << 0x00 << 0x7E << 0.5;
    QTest::newRow("minus 3.5") << 0x00 << 0x00 << 0xE0 << 0x80 << -3.5;
    QTest::newRow("pi") << 0xDB << 0x0F << 0x49 << 0x80 << double(3.14159274f);
    // As in IEEE, an all-ones exponent with a zero mantissa gives infinity.
    QTest::newRow("infinity") << 0x00 << 0x00 << 0x00 << 0xFF << Inf;
}

void tst_Helpers::deviceFloatToDouble()
{
    QFETCH(int, b0);
    QFETCH(int, b1);
    QFETCH(int, b2);
    QFETCH(int, b3);
    QFETCH(double, expected);
    QCOMPARE(DeviceFloatToDouble(quint8(b0), quint8(b1), quint8(b2), quint8(b3)), expected);
}

// Each hex pair becomes one Latin-1 character. A pair that does not parse gives U+0000, a lone
// final digit is read on its own ("4" gives U+0004), and lower case is accepted.
void tst_Helpers::hexToLatin1_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bad second pair") << "41G0" << QString(QLatin1Char('A')) + QChar(0);
    QTest::newRow("letters") << "414243"
                             << "ABC";
    QTest::newRow("odd final digit") << "414" << QString(QLatin1Char('A')) + QChar(4);
    QTest::newRow("Latin-1") << "E9ff" << QString(QChar(0xE9)) + QChar(0xFF);
    QTest::newRow("empty") << ""
                           << "";
}

void tst_Helpers::hexToLatin1()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(HexToLatin1(text), expected);
}

// Only the last three of the eight bytes count. Each byte is read as two decimal digits, giving
// major × 1000000 + minor × 1000 + patch: 08 01 27 gives 8001027. A byte holding a hex letter,
// such as 0A or 0F, counts as 0.
void tst_Helpers::codeVersionNumber_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("expected");

    QTest::newRow("7.00.03") << QByteArray::fromHex("0000000000070003") << 7000003;
    QTest::newRow("8.01.27") << QByteArray::fromHex("FFFFFFFFFF080127") << 8001027;
    QTest::newRow("99.99.99") << QByteArray::fromHex("0000000000999999") << 99099099;
    QTest::newRow("hex letter") << QByteArray::fromHex("00000000000A0102") << 1002;
    QTest::newRow("low letter") << QByteArray::fromHex("000000000008010F") << 8001000;
}

void tst_Helpers::codeVersionNumber()
{
    QFETCH(QByteArray, block);
    QFETCH(int, expected);
    // The helper takes unsigned bytes while QByteArray stores char, so the pointer is
    // reinterpreted; the block always holds 8 bytes.
    QCOMPARE(CodeVersionNumber(reinterpret_cast<const unsigned char *>(block.constData())),
             expected);
}

// PutU32BE writes the most significant byte first and reports success. On null pointers, Put
// returns false while GetU32BE and CodeVersionNumber return 0.
void tst_Helpers::u32BigEndian()
{
    unsigned char bytes[4] = {};
    QVERIFY(PutU32BE(0x12345678u, bytes));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes), 4), QByteArray::fromHex("12345678"));
    QCOMPARE(GetU32BE(bytes), 0x12345678u);
    const unsigned char top[4] = {0xFF, 0x00, 0x00, 0x01};
    QCOMPARE(GetU32BE(top), 0xFF000001u);
    QVERIFY(!PutU32BE(1, nullptr));
    QCOMPARE(GetU32BE(nullptr), 0u);
    QCOMPARE(CodeVersionNumber(nullptr), 0);
}

void tst_Helpers::names_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");

    // One table per lookup function; codes not listed must give that table's fallback name.
    const struct
    {
        const char *table;
        int code;
        const char *name;
    } rows[] = {
        {"type", 0xB0, "Display Mono"},
        {"type", 0xB2, "C1"},
        {"type", 0xB4, "C2"},
        {"type", 0xB6, "CO2 Sensor"},
        {"type", 0xB8, "Bridge"},
        {"type", 0xBC, "Display Colour"},
        {"type", 0xBE, "ATE"},
        {"type", 0xBA, "Unknown Device"},
        {"type", 0, "Unknown Device"},
        {"type", -1, "Unknown Device"},
        {"id", 0xB0, "Display"},
        {"id", 0xB2, "Controller 1"},
        {"id", 0xB4, "Controller 2"},
        {"id", 0xBC, "Display Colour"},
        {"id", 0xB6, "Unknown Device ID"},
        {"id", 0xB8, "Unknown Device ID"},
        {"id", 0xBE, "Unknown Device ID"},
        {"id", 0, "Unknown Device ID"},
        {"memory", 1, "Flash"},
        {"memory", 2, "Eeprom"},
        {"memory", 3, "Ram"},
        {"memory", 4, "Config"},
        {"memory", 5, "Buffer"},
        {"memory", 6, "Profile"},
        {"memory", 0, "Unknown Memory"},
        {"memory", 7, "Unknown Memory"},
    };
    for (const auto &row : rows) {
        // Row names are built from the table and the code in decimal, for example "type 178" for
        // 0xB2, so every row name is distinct.
        QTest::addRow("%s %d", row.table, row.code)
            << QString::fromLatin1(row.table) << row.code << QString::fromLatin1(row.name);
    }
}

void tst_Helpers::names()
{
    QFETCH(QString, table);
    QFETCH(int, code);
    QFETCH(QString, name);
    // The table column picks the function; any table other than type or id goes to MemoryKindName.
    if (table == QLatin1String("type"))
        QCOMPARE(DeviceTypeName(code), name);
    else if (table == QLatin1String("id"))
        QCOMPARE(DeviceIdName(code), name);
    else
        QCOMPARE(MemoryKindName(code), name);
}

// Helium 100 gives HELIUM whatever the oxygen is. With no helium, oxygen 21 is AIR, 100 is OXYGEN,
// and any other value is "N% Nx". Every other mix prints "O/H".
void tst_Helpers::gasMixNameInt_data()
{
    QTest::addColumn<int>("oxygen");
    QTest::addColumn<int>("helium");
    QTest::addColumn<QString>("name");

    QTest::newRow("air") << 21 << 0 << "AIR";
    QTest::newRow("oxygen") << 100 << 0 << "OXYGEN";
    QTest::newRow("helium") << 0 << 100 << "HELIUM";
    QTest::newRow("helium whatever oxygen") << 21 << 100 << "HELIUM";
    QTest::newRow("0% Nx") << 0 << 0 << "0% Nx";
    QTest::newRow("32% Nx") << 32 << 0 << "32% Nx";
    QTest::newRow("trimix") << 10 << 70 << "10/70";
    QTest::newRow("18/45") << 18 << 45 << "18/45";
}

void tst_Helpers::gasMixNameInt()
{
    QFETCH(int, oxygen);
    QFETCH(int, helium);
    QFETCH(QString, name);
    QCOMPARE(GasMixName(oxygen, helium), name);
    // The double overload must give the same name for whole numbers.
    QCOMPARE(GasMixName(double(oxygen), double(helium)), name);
}

void tst_Helpers::gasMixNameDouble_data()
{
    QTest::addColumn<double>("oxygen");
    QTest::addColumn<double>("helium");
    QTest::addColumn<QString>("name");

    QTest::newRow("31.9") << 31.9 << 0.0 << "31% Nx";
    QTest::newRow("20.99 is not air") << 20.99 << 0.0 << "20% Nx";
    QTest::newRow("21.5 is air") << 21.5 << 0.0 << "AIR";
    QTest::newRow("trimix fractions") << 18.7 << 45.2 << "18/45";
    QTest::newRow("helium 0.9 is 0") << 32.0 << 0.9 << "32% Nx";
    QTest::newRow("toward zero") << -0.5 << 0.0 << "0% Nx";
    QTest::newRow("NaN oxygen") << NaN << 0.0 << "0% Nx";
    // Infinity gives 0 here, while the finite 1e300 below is clamped to the 64-bit maximum
    // instead.
    QTest::newRow("infinite oxygen") << Inf << 0.0 << "0% Nx";
    QTest::newRow("NaN helium") << 21.0 << NaN << "AIR";
    QTest::newRow("infinite helium") << 21.0 << -Inf << "AIR";
    QTest::newRow("beyond int") << 5e9 << 0.0 << "5000000000% Nx";
    QTest::newRow("beyond 64 bits") << 1e300 << 50.0 << "9223372036854775807/50";
    QTest::newRow("below 64 bits") << -1e300 << 50.0 << "-9223372036854775808/50";
}

void tst_Helpers::gasMixNameDouble()
{
    QFETCH(double, oxygen);
    QFETCH(double, helium);
    QFETCH(QString, name);
    QCOMPARE(GasMixName(oxygen, helium), name);
}

// The absolute value is split into whole degrees, whole minutes, and seconds with one decimal. For
// 12.3456: 0.3456 × 60 = 20.736 gives 20', and 0.736 × 60 = 44.16 gives 44.2''. The decimal point
// must stay '.' under the German locale.
void tst_Helpers::degreesToDmsText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("50.5 N") << 50.5 << degreeText("50° 30' 0.0'' N");
    QTest::newRow("-50.5 S") << -50.5 << degreeText("50° 30' 0.0'' S");
    QTest::newRow("zero") << 0.0 << degreeText("0° 0' 0.0'' N");
    // -0.0 is not less than zero, so it takes the positive text.
    QTest::newRow("negative zero") << -0.0 << degreeText("0° 0' 0.0'' N");
    QTest::newRow("-0.5") << -0.5 << degreeText("0° 30' 0.0'' S");
    QTest::newRow("seconds") << 12.3456 << degreeText("12° 20' 44.2'' N");
    // Seconds that round up print as 60.0; they do not carry into the minutes.
    QTest::newRow("no carry") << 10.0 + 59.0 / 60 + 59.96 / 3600 << degreeText("10° 59' 60.0'' N");
}

void tst_Helpers::degreesToDmsText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(DegreesToDmsText(value, QStringLiteral("N"), QStringLiteral("S")), expected);
}

// Latitude takes N/S and longitude takes E/W, joined by ", ". The out-parameter overload replaces
// the old contents and returns true.
void tst_Helpers::latLongText()
{
    const QString expected = degreeText("50° 30' 0.0'' N, 0° 30' 0.0'' W");
    QCOMPARE(LatLongText(50.5, -0.5), expected);
    QString out = QStringLiteral("stale");
    QVERIFY(LatLongText(50.5, -0.5, out));
    QCOMPARE(out, expected);

    QCOMPARE(DegreesToDmsText(-0.5, QStringLiteral("E"), QStringLiteral("W")),
             degreeText("0° 30' 0.0'' W"));
    // NaN takes the negative text and never fails.
    QVERIFY(LatLongText(NaN, NaN).endsWith(QLatin1String(" W")));
    // A NaN latitude takes S, while the longitude of 1.0 is unaffected.
    QVERIFY(LatLongText(NaN, 1.0).contains(QLatin1String(" S, ")));
}

// The result is degrees + minutes/60 + seconds/3600, negated only when the trimmed hemisphere is
// exactly "S" or "W". For example, 1 + 36/3600 = 1.01.
void tst_Helpers::dmsToDegrees_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("minutes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("hemisphere");
    QTest::addColumn<double>("expected");

    QTest::newRow("S with blanks") << 50.0 << 30.0 << 0.0 << " S " << -50.5;
    QTest::newRow("lower-case s") << 50.0 << 30.0 << 0.0 << "s" << 50.5;
    QTest::newRow("N") << 50.0 << 30.0 << 0.0 << "N" << 50.5;
    QTest::newRow("W with tab") << 1.0 << 0.0 << 36.0 << "\tW\n" << -1.01;
    QTest::newRow("E") << 1.0 << 0.0 << 36.0 << "E" << 1.01;
    QTest::newRow("SW is not S") << 50.0 << 30.0 << 0.0 << "SW" << 50.5;
    QTest::newRow("empty") << 50.0 << 30.0 << 0.0 << "" << 50.5;
    // Minutes are added to signed degrees, not subtracted: -10 + 0.5 = -9.5.
    QTest::newRow("signed degrees") << -10.0 << 30.0 << 0.0 << "N" << -9.5;
}

void tst_Helpers::dmsToDegrees()
{
    QFETCH(double, degrees);
    QFETCH(double, minutes);
    QFETCH(double, seconds);
    QFETCH(QString, hemisphere);
    QFETCH(double, expected);
    QCOMPARE(DmsToDegrees(degrees, minutes, seconds, hemisphere), expected);
}

// The format is H:MM:SS, with hours unpadded and unbounded and an optional fraction of `decimals`
// digits; a negative count means none. With no decimals the fraction is dropped: 3725.9 is 1 h, 2
// min, 5.9 s, printed as 05. The sign is kept even when the result is zero.
void tst_Helpers::durationText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("3725.9") << 3725.9 << 0 << "1:02:05";
    QTest::newRow("-75") << -75.0 << 0 << "-0:01:15";
    QTest::newRow("65.25, 2 decimals") << 65.25 << 2 << "0:01:05.25";
    QTest::newRow("sign kept at zero") << -0.5 << 0 << "-0:00:00";
    // Rounding to one decimal gives 60.0 seconds without carrying into the minutes.
    QTest::newRow("no carry") << 59.96 << 1 << "0:00:60.0";
    QTest::newRow("100 hours") << 360000.0 << 0 << "100:00:00";
    QTest::newRow("cursor time") << 600.0 << 0 << "0:10:00";
    QTest::newRow("negative decimals") << 7.0 << -1 << "0:00:07";
    QTest::newRow("3 decimals") << 3599.5 << 3 << "0:59:59.500";
    QTest::newRow("negative with decimals") << -3661.5 << 1 << "-1:01:01.5";
    // NaN and both infinities print as zero, with the requested decimals.
    QTest::newRow("NaN") << NaN << 0 << "0:00:00";
    QTest::newRow("infinity") << Inf << 0 << "0:00:00";
    QTest::newRow("minus infinity") << -Inf << 1 << "0:00:00.0";
    // 1e10 s is 2777777 h (9999997200 s) plus 2800 s, which is 46 min 40 s.
    QTest::newRow("beyond int") << 1e10 << 0 << "2777777:46:40";
    // Magnitudes this large are limited before division, so a finite hour count is still printed.
    QTest::newRow("beyond 64 bits") << -1e300 << 0 << "-1281023894007607:45:04";
}

void tst_Helpers::durationText()
{
    QFETCH(double, seconds);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(DurationText(seconds, decimals), expected);
}

// Needs at least nine characters, a digit in the second place and an upper-case letter in the
// third. A, C, E and L are accepted there; M and lower case are not. Longer texts pass.
void tst_Helpers::isSerialNumberText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("nine characters") << "12E345678" << true;
    QTest::newRow("eight characters") << "12E34567" << false;
    QTest::newRow("letter M") << "12M345678" << false;
    QTest::newRow("letter A") << "12A345678" << true;
    QTest::newRow("letter L") << "12L345678" << true;
    QTest::newRow("lower-case letter") << "12e345678" << false;
    QTest::newRow("second not a digit") << "1XE345678" << false;
    QTest::newRow("long") << "07C1234567890" << true;
    QTest::newRow("empty") << "" << false;
}

void tst_Helpers::isSerialNumberText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(IsSerialNumberText(text), valid);
}

// Equality requires |a - b| strictly below the tolerance, so a zero tolerance never matches. NaN
// anywhere gives false, and Inf - Inf is NaN, so two infinities are not equal.
void tst_Helpers::approxEqual_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<bool>("equal");

    QTest::newRow("strict tolerance") << 1.0 << 1.5 << 0.5 << false;
    QTest::newRow("inside") << 1.0 << 1.25 << 0.5 << true;
    QTest::newRow("either order") << 1.25 << 1.0 << 0.5 << true;
    QTest::newRow("zero tolerance") << 2.0 << 2.0 << 0.0 << false;
    QTest::newRow("chart tolerance") << 21.0 << 21.0005 << 0.001 << true;
    QTest::newRow("NaN a") << NaN << 1.0 << 10.0 << false;
    QTest::newRow("NaN b") << 1.0 << NaN << 10.0 << false;
    QTest::newRow("NaN tolerance") << 1.0 << 1.0 << NaN << false;
    QTest::newRow("infinities") << Inf << Inf << 1.0 << false;
}

void tst_Helpers::approxEqual()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, tolerance);
    QFETCH(bool, equal);
    QCOMPARE(ApproxEqual(a, b, tolerance), equal);
    // IsClose must agree with ApproxEqual on every row.
    QCOMPARE(IsClose(a, b, tolerance), equal);
}

void tst_Helpers::logBanner()
{
    CapturedMessages messages;
    capture = &messages;
    // The previous handler is saved so it can be restored right after the two calls.
    const QtMessageHandler previous = qInstallMessageHandler(captureHandler);
    LogBanner(QStringLiteral("Download \"C1\""));
    LogBannerLine();
    // The handler is restored before capture is cleared, so no message can reach captureHandler
    // while it points at the local messages object.
    qInstallMessageHandler(previous);
    capture = nullptr;

    // Exactly two messages are expected, both at info level: the text between runs of asterisks,
    // then a rule of 86 asterisks.
    QCOMPARE(messages.texts.size(), 2);
    QCOMPARE(messages.types, (QList<QtMsgType> {QtInfoMsg, QtInfoMsg}));
    QCOMPARE(messages.texts.at(0), QStringLiteral("********** Download \"C1\" *********"));
    QCOMPARE(messages.texts.at(1), QString(86, QLatin1Char('*')));
}

// Supplies main with a QCoreApplication, which is enough here since no widgets are used.
QTEST_GUILESS_MAIN(tst_Helpers)
#include "tst_helpers.moc"
