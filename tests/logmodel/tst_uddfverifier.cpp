/*
 * Tests the verification code of UDDF documents: the digest chain over collected text, the
 * verifier's verdict on written, edited and hand-made documents, its refusal of paths that are not
 * regular files or are too large, and the writer's number, date and file-name formats. Written and
 * edited documents go into one temporary folder owned by the test object, and each is recorded in
 * m_scriptCases with the verdict expected. independentScriptAgrees then hands all those paths to a
 * Python script in one run and checks its codes line by line. It relies on the earlier functions
 * having filled m_scriptCases, and writes the cases itself when run alone.
 */
#include "core/hashhelper.h"
#include "logmodel/uddfverificationtext.h"
#include "logmodel/uddfverifier.h"
#include "logmodel/uddfwriter.h"
#include "tests/logmodel/uddffixture.h"
#include "tests/support/hangbound.h"
#include "tests/support/heldpipe.h"
#include "tests/support/openwatch.h"
#include "tests/support/pseudoterminal.h"
#include "tests/support/python.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <fcntl.h>
#include <stdlib.h>

namespace {

// Serializes the fixture into memory so that callers can edit the text before saving it, or save
// it unchanged.
QByteArray fixtureBytes(const UddfFixture &fixture)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    fixture.write(&buffer);
    return buffer.data();
}

// True only when the file opened and every byte went out; a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs the independent script (Python's hashlib and expat) with the arguments and the input
// given; its output lines, or nothing when it did not finish cleanly.
QStringList runScript(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    // The -I flag runs Python isolated from user site packages and PYTHON environment variables,
    // so the local setup cannot change the script's results.
    process.start(TestPython::executable(),
                  QStringList {QStringLiteral("-I"), QFINDTESTDATA("uddf_code.py")} + arguments);
    // The input is written before the write channel closes so that the script sees end of input;
    // with no input it just gets an empty stdin.
    process.write(input);
    process.closeWriteChannel();
    // A timeout, a crash or a nonzero exit all give an empty list, which then fails any comparison
    // with expected lines.
    if (!process.waitForFinished(HangBound::ms(120000))
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    // Empty lines are dropped, so the final newline adds no entry.
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Row order matters: codeOfText_data names these rows by index. The texts cover empty, ASCII,
// Latin-1, characters outside Latin-1 including one outside the BMP (a surrogate pair), and one of
// 200003 characters.
QStringList codeTexts()
{
    return {QString(), QStringLiteral("version3.3.0Vy LumiVanelogbook"),
            QStringLiteral("Zo\u00EB M\u00FCller, 12 \u00B0C"),
            QStringLiteral("\u010Eur\u010Do \u4E2D \U0001F42C"),
            QString(200000, u'x') + QStringLiteral("end")};
}

// An empty interpreter path means no Python was found, and the script tests skip.
bool havePython()
{
    return !TestPython::executable().isEmpty();
}

// xmllint's verdict on the file: 0 when it is well-formed XML.
int xmllint(const QString &path)
{
    QProcess process;
    // --noout makes xmllint only parse, with nothing printed on success.
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    process.waitForFinished(HangBound::ms(60000));
    // A crash gives -1, so it never counts as well-formed.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The verification code written with the digest helper of the program's core, as the chain is
// defined: text + salt first, then salt + previous hex digits 233 times.
QString chainWithHashHelper(const QString &text)
{
    HashHelper hash;
    hash.SetAlgorithm(HashHelper::AlgorithmSha2);
    // SHA-2 at 256 bits gives a 32-byte digest, which is the 64 hex digits codeOfText expects.
    hash.SetBitLength(256);
    hash.SetInputKind(HashHelper::InputText);
    // The first round hashes the text followed by the salt, so an empty text hashes the salt
    // alone.
    hash.SetText(text + QStringLiteral("KWZ"));
    QString code = hash.Result();
    // Each further round puts the salt before the previous hex text, so the final code depends on
    // all 234 rounds in order.
    for (int i = 0; i < 233; ++i) {
        hash.SetText(QStringLiteral("KWZ") + code);
        code = hash.Result();
    }
    return code;
}

// Prefixed to every hand-made body in failures_data; the declared UTF-8 matches the toUtf8 that
// doc applies.
const QString Uddf = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

} // namespace

namespace {

// Edits of a written document: those of covered data break the code, the others do not.
struct EditRow
{
    // Names the data row; "indentation" and "line ends" also make checkEdit replace every
    // occurrence.
    const char *tag;
    // Must occur in the written fixture, or checkEdit fails.
    const char *from;
    const char *to;
    // Verdict expected after the edit: false where covered data changes, true where only notes,
    // comments, layout or the markup form of an unchanged value changes.
    bool verified;
};
// Reordered attributes break the code, so attribute order is covered. A comment inside a value
// yields the text 9916.5 and breaks it. A renamed element, CDATA or a character reference leave
// the parsed value intact and verify. "code in upper case" prefixes the stored code with UPPER, so
// it no longer matches.
constexpr EditRow EditRows[] = {
    {"depth", "<depth>16.5</depth>", "<depth>16.6</depth>", false},
    {"divetime", "<divetime>2.0</divetime>", "<divetime>2.5</divetime>", false},
    {"attribute value", "ref=\"o2sensor_c1_2\">120202.0", "ref=\"o2sensor_c1_3\">120202.0", false},
    {"attributes reordered", "kind=\"mandatory\" decodepth=\"3.0\"",
     "decodepth=\"3.0\" kind=\"mandatory\"", false},
    {"generator datetime", "<datetime>2026-03-14T09:26:53</datetime>",
     "<datetime>2026-03-14T09:26:54</datetime>", false},
    {"dive datetime", "<datetime>2026-03-12T10:20:30</datetime>",
     "<datetime>2026-03-11T10:20:30</datetime>", false},
    {"version", "version=\"3.3.0\"", "version=\"3.2.0\"", false},
    {"owner name", "Jane Diver", "John Diver", false},
    {"code in upper case", "<verificationcode>", "<verificationcode>UPPER", false},
    {"event removed", "<info ref=\"display\" level=\"c\" type=\"ascent_fast\"/>", "", false},
    {"value hidden behind a comment", "<depth>16.5</depth>", "<depth>99<!-- -->16.5</depth>",
     false},
    {"notes", "Good visibility.", "Poor visibility, strong current.", true},
    {"comment", "<!--First and Last", "<!--Any other", true},
    {"comment added", "<samples>", "<samples><!-- edited -->", true},
    {"indentation", "\n    ", "\n\t", true},
    {"line ends", "\n", "\r\n", true},
    {"element renamed", "<cns>0.00</cns>", "<cnstoxicity>0.00</cnstoxicity>", true},
    {"value as CDATA", "<depth>16.5</depth>", "<depth><![CDATA[16.5]]></depth>", true},
    {"character reference", "<name>air</name>", "<name>&#97;ir</name>", true},
    {"namespace declared", "<uddf version=\"3.3.0\">",
     "<uddf xmlns=\"http://www.streit.cc/uddf/3.3/\" version=\"3.3.0\">", true},
};

// Texts a user or a device can put into a document.
QList<std::pair<const char *, QString>> hostileTexts()
{
    // The NUL, the lone surrogates and U+FFFE cannot appear as such in XML 1.0, so the xmllint
    // check in checkHostileText holds only if the writer keeps them out of its output.
    return {
        {"blanks only", QStringLiteral(" ")},
        {"tab and line feed only", QStringLiteral("\t\n ")},
        {"markup", QStringLiteral("<b>\"Tom\" & 'Jerry'</b> ]]> -->")},
        {"control characters", QStringLiteral("a\x01\x02\x1F\x7F b") + QChar(0)},
        {"line ends", QStringLiteral("one\r\ntwo\rthree\n")},
        {"outside latin-1", QStringLiteral("Ďurčo 中 \U0001F42C")},
        {"unpaired surrogate",
         QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00) + QChar(0xFFFE)},
        {"leading and trailing blanks", QStringLiteral(" Reef ")},
    };
}

} // namespace

class tst_UddfVerifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every test that writes files puts them in m_dir, so it must exist.
        QVERIFY(m_dir.isValid());
        // Number formats of the document must not follow the user's locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void codeOfText_data()
    {
        QTest::addColumn<QString>("text");
        // Paired by index with codeTexts, which must return exactly five texts.
        const char *names[] = {"empty", "ascii", "latin-1", "outside latin-1", "long"};
        const QStringList texts = codeTexts();
        for (int i = 0; i < texts.size(); ++i)
            QTest::newRow(names[i]) << texts.at(i);
    }

    void codeOfText()
    {
        QFETCH(QString, text);
        const QString code = UddfVerificationText::code(text);
        QCOMPARE(code.size(), 64);
        // The code is lower-case hex; an upper-case digit anywhere makes the two differ.
        QCOMPARE(code, code.toLower());
        // HashHelper computes the chain independently, so this ties the verifier's code to the
        // defined chain.
        QCOMPARE(code, chainWithHashHelper(text));
        // Fragments appended one by one give the code of the whole.
        UddfVerificationText fragments;
        // Boundaries fall every seven UTF-16 units: the empty text appends nothing, and the long
        // text of 200003 units takes 28572 appends, the last of four units.
        for (qsizetype i = 0; i < text.size(); i += 7)
            fragments.append(QStringView(text).mid(i, 7));
        QCOMPARE(fragments.code(), code);
    }

    void codesMatchIndependentScript()
    {
        if (!havePython())
            QSKIP("python3 is not installed");
        // The texts go to the script on stdin as one JSON array; it prints one code per text, in
        // order.
        QJsonArray texts;
        QStringList expected;
        for (const QString &text : codeTexts()) {
            texts.append(text);
            expected << UddfVerificationText::code(text);
        }
        QCOMPARE(runScript({QStringLiteral("--texts")}, QJsonDocument(texts).toJson()), expected);
    }

    void writtenDocumentVerifies()
    {
        const QString path = m_dir.filePath(QStringLiteral("written.uddf"));
        QVERIFY(writeFile(path, fixtureBytes(UddfFixture())));

        UddfVerifier verifier;
        QVERIFY(verifier.verify(path));
        QVERIFY(verifier.verified());
        QCOMPARE(verifier.version(), QStringLiteral("3.3.0"));
        QCOMPARE(verifier.errorText(), QString());
        QCOMPARE(verifier.storedCode().size(), 64);
        // Checks that the writer's own output is well-formed to a second parser.
        QCOMPARE(xmllint(path), 0);
        // The exact line expected is the stored code twice: the script must compute the code the
        // file stores, and read the same code back from it.
        m_scriptCases.append({path, verifier.storedCode() + u' ' + verifier.storedCode()});
    }

    void edits_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("verified");
        for (const EditRow &row : EditRows)
            QTest::newRow(row.tag)
                << QString::fromUtf8(row.from) << QString::fromUtf8(row.to) << row.verified;
    }

    void edits()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, verified);
        // The data tag is passed on, because it alone decides whether checkEdit replaces every
        // occurrence.
        checkEdit(QTest::currentDataTag(), from, to, verified);
    }

    void swappedWaypointsFail()
    {
        QString document = QString::fromUtf8(fixtureBytes(UddfFixture()));
        const QString open = QStringLiteral("<waypoint>");
        const QString close = QStringLiteral("</waypoint>");
        // Searching from the first closing tag skips the first waypoint, so first is the start of
        // the second waypoint; the fixture needs at least three.
        const qsizetype first = document.indexOf(open, document.indexOf(close));
        const qsizetype second = document.indexOf(open, first + 1);
        const qsizetype end = document.indexOf(close, second) + close.size();
        // a is the second waypoint with the whitespace up to the third; b is the third alone.
        const QString a = document.mid(first, second - first);
        const QString b = document.mid(second, end - second);
        // Writing b before a swaps the two waypoints. The layout shifts too, but layout alone
        // verifies, so the failure shows that sample order is covered.
        document.replace(first, end - first, b + a);
        const QString path = m_dir.filePath(QStringLiteral("swapped.uddf"));
        QVERIFY(writeFile(path, document.toUtf8()));
        UddfVerifier verifier;
        // The swapped document still parses, so verify succeeds while the verdict is false.
        QVERIFY(verifier.verify(path));
        QVERIFY(!verifier.verified());
    }

    // Texts a user or a device can put into a document: all are written as well-formed XML and
    // verify, also those of whitespace only.
    void hostileTextsVerify_data()
    {
        QTest::addColumn<QString>("text");
        for (const auto &[tag, text] : hostileTexts())
            QTest::newRow(tag) << text;
    }

    void hostileTextsVerify()
    {
        QFETCH(QString, text);
        checkHostileText(text);
    }

    // The independent script reads every document written and edited above to the same verdict:
    // the code it computes from the file is the stored one exactly when the verifier says so.
    void independentScriptAgrees()
    {
        if (!havePython())
            QSKIP("python3 is not installed");
        // Run alone, this function writes the documents of the functions above itself.
        if (m_scriptCases.isEmpty()) {
            writtenDocumentVerifies();
            for (const EditRow &row : EditRows)
                checkEdit(row.tag, QString::fromUtf8(row.from), QString::fromUtf8(row.to),
                          row.verified);
            for (const auto &[tag, text] : hostileTexts())
                checkHostileText(text);
            // With a failed regeneration, the list would not match the rows the script is checked
            // against.
            if (QTest::currentTestFailed())
                return;
        }
        // A full run records 29 cases: one written, 20 edited, 8 hostile. A partial run that
        // recorded fewer fails here.
        QVERIFY(m_scriptCases.size() > 20);
        QStringList paths;
        for (const ScriptCase &c : std::as_const(m_scriptCases))
            paths << c.path;
        // All paths go in one script run, which must print one line per path in the same order.
        const QStringList lines = runScript(paths);
        QCOMPARE(lines.size(), m_scriptCases.size());
        for (int i = 0; i < lines.size(); ++i) {
            // Each line holds two codes separated by one space; the first must be a full 64-digit
            // code.
            const QStringList codes = lines.at(i).split(u' ');
            QCOMPARE(codes.size(), 2);
            QCOMPARE(codes.at(0).size(), 64);
            const QString &expected = m_scriptCases.at(i).expected;
            if (expected == QLatin1String("equal"))
                QVERIFY2(codes.at(0) == codes.at(1), qPrintable(m_scriptCases.at(i).path));
            else if (expected == QLatin1String("differ"))
                QVERIFY2(codes.at(0) != codes.at(1), qPrintable(m_scriptCases.at(i).path));
            else
                QCOMPARE(lines.at(i), expected);
        }
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("error");

        // The text the verifier collects for "matching code": the version attribute, the id
        // attribute name and value, then the values y and 5.0 in order. Element names, the comment
        // and the notes add nothing.
        const QString code = UddfVerificationText::code(QStringLiteral("version3.3.0idxy5.0"));
        const auto doc = [](const QString &body) { return (Uddf + body).toUtf8(); };

        QTest::newRow("empty file")
            << QByteArray() << false << false << "XML Error: Premature end of document.";
        // A root other than uddf is refused without an error text.
        QTest::newRow("root not uddf")
            << doc("<dive version=\"3.3.0\"><uddf/></dive>") << false << false << QString();
        QTest::newRow("mismatched tags") << doc("<uddf version=\"3.3.0\"><a></b></uddf>") << false
                                         << false << "XML Error: Opening and ending tag mismatch.";
        QTest::newRow("premature end") << doc("<uddf version=\"3.3.0\"><a>") << false << false
                                       << "XML Error: Premature end of document.";
        QTest::newRow("not XML") << QByteArray("\x00\x01garbage", 9) << false << false
                                 << "XML Error: *";
        // Parses cleanly, but with no code there is nothing to verify.
        QTest::newRow("no verificationcode")
            << doc("<uddf version=\"3.3.0\"><a id=\"x\">y</a></uddf>") << true << false
            << QString();
        QTest::newRow("matching code")
            << doc("<uddf version=\"3.3.0\"><a id=\"x\">y</a><d>5.0</d><!-- c -->"
                   "<notes><para>free</para></notes><verificationcode>"
                   + code + "</verificationcode></uddf>")
            << true << true << QString();
        // The value 5.1 changes the collected text, so the same code no longer matches.
        QTest::newRow("code of another text")
            << doc("<uddf version=\"3.3.0\"><a id=\"x\">y</a><d>5.1</d><verificationcode>" + code
                   + "</verificationcode></uddf>")
            << true << false << QString();
        // Only what comes before the code is covered, so the later element does not matter.
        QTest::newRow("data after the code is not covered")
            << doc("<uddf version=\"3.3.0\"><a id=\"x\">y</a><d>5.0</d><verificationcode>" + code
                   + "</verificationcode><e>7</e></uddf>")
            << true << true << QString();
        // A parse error after a matching code revokes both the result and the verdict.
        QTest::newRow("matching code, then malformed")
            << doc("<uddf version=\"3.3.0\"><a id=\"x\">y</a><d>5.0</d><verificationcode>" + code
                   + "</verificationcode></wrong>")
            << false << false << "XML Error: Opening and ending tag mismatch.";
        // The later code 0 replaces the matching one.
        QTest::newRow("last of two codes decides")
            << doc("<uddf version=\"3.3.0\"><a id=\"x\">y</a><d>5.0</d><verificationcode>" + code
                   + "</verificationcode><verificationcode>0</verificationcode></uddf>")
            << true << false << QString();
        // The inner uddf root starts the collection over, so the value 1 before it is not covered.
        QTest::newRow("second root restarts")
            << doc("<uddf version=\"3.3.0\"><q>1</q><uddf version=\"3.3.0\"><a id=\"x\">y</a>"
                   "<d>5.0</d><verificationcode>"
                   + code + "</verificationcode></uddf></uddf>")
            << true << true << QString();
        // Fully expanded, f would be 16^5 times 40 = 41943040 characters; any XML error is
        // accepted here, matched by the trailing star.
        QTest::newRow("entity expansion bomb")
            << doc("<!DOCTYPE uddf [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                   "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                   "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                   "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                   "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                   "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
                   "<uddf version=\"3.3.0\"><a>&f;</a></uddf>")
            << false << false << "XML Error: *";
        // The code covers only the version, so the external reference contributes no text.
        QTest::newRow("external entity not read")
            << doc("<!DOCTYPE uddf [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                   "<uddf version=\"3.3.0\"><a>&x;</a><verificationcode>"
                   + UddfVerificationText::code(QStringLiteral("version3.3.0"))
                   + "</verificationcode></uddf>")
            << true << true << QString();
        // 100000 nested levels read without error, but with no code the document is not verified.
        QTest::newRow("deep nesting")
            << doc("<uddf version=\"3.3.0\">" + QStringLiteral("<a>").repeated(100000)
                   + QStringLiteral("</a>").repeated(100000) + "</uddf>")
            << true << false << QString();
    }

    void failures()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, result);
        QFETCH(bool, verified);
        QFETCH(QString, error);

        const QString path = m_dir.filePath(QStringLiteral("crafted.uddf"));
        QVERIFY(writeFile(path, content));
        UddfVerifier verifier;
        QCOMPARE(verifier.verify(path), result);
        QCOMPARE(verifier.verified(), verified);
        // A pattern ending in a star requires the error to begin with the part before the star and
        // to be longer than the whole pattern.
        if (error.endsWith(u'*'))
            QVERIFY2(verifier.errorText().startsWith(error.chopped(1))
                         && verifier.errorText().size() > error.size(),
                     qPrintable(verifier.errorText()));
        else
            QCOMPARE(verifier.errorText(), error);
    }

    // What is not a regular file within the bound is refused, with the reason, before it is
    // opened; a file that does not open is tried once. An export is opened once.
    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("opens");
        QTest::newRow("missing") << "missing"
                                 << "Cannot open file for reading: No such file or directory" << 0;
        QTest::newRow("folder") << "folder"
                                << "Cannot open file for reading: Is a directory" << 0;
        // Sparse: over the bound on the disk without taking its room.
        QTest::newRow("over the bound") << "large"
                                        << "File too large: more than 256 MiB is not read" << 0;
        QTest::newRow("link to a terminal")
            << "terminal"
            << "Not a regular file: a device or a pipe is not read" << 0;
        QTest::newRow("an export") << "export" << QString() << 1;
    }

    void unreadableFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QFETCH(int, opens);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(kind + QStringLiteral(".uddf"));
        // Holds the pseudo-terminal open until the function ends, so the link keeps a live target
        // while the verifier runs.
        std::optional<PseudoTerminal> terminal;
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QFileInfo(path).fileName()));
        } else if (kind == QLatin1String("large")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One byte over the bound; resize leaves the file sparse, so no real room is used.
            QVERIFY(file.resize(UddfVerifier::MaxFileBytes + 1));
        } else if (kind == QLatin1String("terminal")) {
            terminal.emplace();
            QVERIFY(terminal->isOpen());
            // A symbolic link, so the refusal must go by the kind of the target, not of the link.
            QVERIFY(QFile::link(terminal->path(), path));
        } else if (kind == QLatin1String("export")) {
            QVERIFY(writeFile(path, fixtureBytes(UddfFixture())));
        }
        // The missing file's folder stands in for it: nothing in it is opened either.
        OpenWatch watch(kind == QLatin1String("missing") ? dir.path() : path);
        QVERIFY(watch.isWatching());

        UddfVerifier verifier;
        const bool read = verifier.verify(path);
        // Refused paths must not be opened at all; the export is opened exactly once.
        QCOMPARE(watch.opens(), opens);
        // An empty expected error means both a successful read and a passing verdict.
        QCOMPARE(read, error.isEmpty());
        QCOMPARE(verifier.verified(), error.isEmpty());
        QCOMPARE(verifier.errorText(), error);
    }

    // A pipe with no writer is refused at once: opened, it would hold the worker for ever.
    void pipeIsRefusedWithoutWaiting()
    {
        const QString path = m_dir.filePath(QStringLiteral("pipe.uddf"));
        // A FIFO at the path with no writer attached, which verify must not wait on.
        HeldPipe pipe(path, false);
        QVERIFY(pipe.isMade());
        UddfVerifier verifier;
        // Starts true, so that passing the next check proves verify actually returned false.
        bool verified = true;
        // endsInTime runs the call and reports whether it finished within its bound.
        QVERIFY(pipe.endsInTime([&] { verified = verifier.verify(path); }));
        QVERIFY(!verified);
        QCOMPARE(verifier.errorText(),
                 QStringLiteral("Not a regular file: a device or a pipe is not read"));
    }

    void otherEncodings()
    {
        // The same document in UTF-16 reads to the same data.
        QString document = QString::fromUtf8(fixtureBytes(UddfFixture()));
        // The declared encoding is changed to match the bytes that follow.
        document.replace(QStringLiteral("encoding=\"UTF-8\""),
                         QStringLiteral("encoding=\"UTF-16\""));
        // FF FE is the little-endian UTF-16 byte-order mark.
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char *>(document.utf16()), document.size() * 2);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        UddfVerifier verifier;
        // Reading from a QBuffer uses the device overload of verify instead of a path.
        QVERIFY2(verifier.verify(buffer), qPrintable(verifier.errorText()));
        QVERIFY(verifier.verified());
    }

    void numberFormats_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // fixed keeps exactly the digits asked for, with a point, never the comma the German
        // default locale would give.
        QTest::newRow("f1") << UddfWriter::fixed(101300.0, 1) << "101300.0";
        QTest::newRow("f2") << UddfWriter::fixed(0.85, 2) << "0.85";
        QTest::newRow("f3") << UddfWriter::fixed(0.21, 3) << "0.210";
        // -1.24 rounds to -1.2 at one decimal.
        QTest::newRow("f1 negative") << UddfWriter::fixed(-1.24, 1) << "-1.2";
        QTest::newRow("f1 large") << UddfWriter::fixed(1234567.0, 1) << "1234567.0";
        // shortest drops the fraction of an integral value.
        QTest::newRow("g integral") << UddfWriter::shortest(5340.0) << "5340";
        QTest::newRow("g fraction") << UddfWriter::shortest(0.1) << "0.1";
        // Keeps all digits, unlike printf's %g default of six.
        QTest::newRow("g beyond six digits") << UddfWriter::shortest(1234567.5) << "1234567.5";
        // One third needs 16 digits to read back.
        QTest::newRow("g one third") << UddfWriter::shortest(1.0 / 3) << "0.3333333333333333";
        QTest::newRow("date-time")
            << UddfWriter::dateTimeText(QDateTime(QDate(2024, 5, 6), QTime(10, 20, 30)))
            << "2024-05-06T10:20:30";
        // An invalid date-time or date gives an empty text, as does 30 February below.
        QTest::newRow("date-time invalid") << UddfWriter::dateTimeText(QDateTime()) << "";
        QTest::newRow("date") << UddfWriter::dateText(QDate(2024, 5, 6)) << "2024-05-06";
        // Only the extension is replaced; the dots in the base name stay.
        QTest::newRow("file name")
            << UddfWriter::fileNameFor("/logs/2024.05.06 dive.ccl") << "/logs/2024.05.06 dive.uddf";
        QTest::newRow("date invalid") << UddfWriter::dateText(QDate(2024, 2, 30)) << "";
    }

    void numberFormats()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void shortestReadsBackExactly()
    {
        // 0.1 + 0.2 is 0.30000000000000004, which needs 17 significant digits to read back
        // exactly.
        for (double v : {0.1 + 0.2, 1e-7, 123456.789012345, 5340.0 * 60 / 7, -0.0})
            QCOMPARE(UddfWriter::shortest(v).toDouble(), v);
    }

private:
    void checkEdit(const QByteArray &tag, const QString &from, const QString &to, bool verified)
    {
        QString document = QString::fromUtf8(fixtureBytes(UddfFixture()));
        // Layout edits change every occurrence, so the whole document changes layout and not just
        // one spot.
        const bool everywhere = tag == "indentation" || tag == "line ends";
        const qsizetype at = document.indexOf(from);
        QVERIFY2(at >= 0, qPrintable(from));
        if (everywhere)
            document.replace(from, to);
        else
            document.replace(at, from.size(), to);
        // Numbered by the case count, so each edit keeps its own file for the script to read
        // later.
        const QString path
            = m_dir.filePath(QStringLiteral("edited-%1.uddf").arg(m_scriptCases.size()));
        QVERIFY(writeFile(path, document.toUtf8()));

        UddfVerifier verifier;
        // An edited document must still parse; only the verdict may change.
        QVERIFY2(verifier.verify(path), qPrintable(verifier.errorText()));
        QCOMPARE(verifier.verified(), verified);
        m_scriptCases.append({path, verified ? QStringLiteral("equal") : QStringLiteral("differ")});
    }

    // All are written as well-formed XML and verify, also those of whitespace only.
    void checkHostileText(const QString &text)
    {
        // The same text goes into all five free-text fields of the fixture.
        UddfFixture fixture;
        fixture.ownerName = text;
        fixture.partner = text;
        fixture.diveSite = text;
        fixture.location = text;
        fixture.notes = text;
        // Numbered like the edited files, so no later case overwrites it.
        const QString path
            = m_dir.filePath(QStringLiteral("hostile-%1.uddf").arg(m_scriptCases.size()));
        QVERIFY(writeFile(path, fixtureBytes(fixture)));
        QCOMPARE(xmllint(path), 0);
        UddfVerifier verifier;
        QVERIFY2(verifier.verify(path), qPrintable(verifier.errorText()));
        QVERIFY(verifier.verified());
        // Every hostile text must verify, so the script must also find equal codes.
        m_scriptCases.append({path, QStringLiteral("equal")});
    }

    // One document for the script and the verdict it must reach.
    struct ScriptCase
    {
        QString path;
        // "equal", "differ", or the exact line the script must print.
        QString expected;
    };

    // Lives as long as the test object, so the files remain until independentScriptAgrees reads
    // them.
    QTemporaryDir m_dir;
    // Filled in run order, which is the order of the script's output lines.
    QList<ScriptCase> m_scriptCases;
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(tst_UddfVerifier)
#include "tst_uddfverifier.moc"
