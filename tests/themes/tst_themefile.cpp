// ".thm" theme files: the exact line written, the tolerance of the reader, the names that cannot
// be written, a write that fails or meets a link, paths that stay in the theme folder, the files
// of names that the earlier rule kept, and the folder listing.

#include "core/safefilewriter.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/heldpipe.h"
#include "themefixtures.h"
#include "themes/themefile.h"
#include "themes/themelist.h"

#include <QTemporaryDir>
#include <QtTest>

// Tests the reading and writing of ".thm" theme files. Each file holds one line: a first field,
// the theme name, then 63 numbers, which are three for each of 21 colours. The tests write lines
// with ThemeFile::write or writeTestFile, read them back with read or parseLine, and compare the
// name and colours. They also check that bad names, failed writes and symbolic links are refused,
// that pathForName keeps every path inside the theme folder, and that scanFolder lists only files
// it can read.
Q_DECLARE_METATYPE(ThemeColours)

class TestThemeFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writtenLine();
    void builtInsRoundTrip();
    void readTolerance_data();
    void readTolerance();
    void unreadableFiles();
    void refusedNames_data();
    void refusedNames();
    void failedWriteReported();
    void fullDiskKeepsTheOldFile();
    void linkIsRefused();
    void pathsStayInFolder_data();
    void pathsStayInFolder();
    void earlierFileNamesKept_data();
    void earlierFileNamesKept();
    void folderListing();

private:
    // Holds the shared theme folder for every test except the two that make their own folder.
    // Files from earlier tests stay in it, so a test that checks whether its file exists removes
    // it first.
    QTemporaryDir m_dir;
};

void TestThemeFile::initTestCase()
{
    // If the temporary folder could not be made, every later test would fail on its paths, so the
    // run stops here.
    QVERIFY(m_dir.isValid());
}

void TestThemeFile::writtenLine()
{
    // "Vy Smart" saved under a new name.
    const QString path = QDir(m_dir.path()).filePath("Night Dive.thm");
    // Built-in theme 0 is written under another name. The bytes then show that the name comes from
    // the argument and not from the colour set.
    const ThemeFile::WriteResult result
        = ThemeFile::write(path, QStringLiteral("Night Dive"), BuiltInThemes::colours(0));
    QVERIFY2(result.ok, qPrintable(result.error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole file must be exactly this one line, with no line ending after the last number.
    QCOMPARE(file.readAll(),
             QByteArray("Vy,Night Dive,0,0,0,255,255,255,255,0,0,255,255,255,184,184,184,184,184,"
                        "184,0,255,0,255,0,0,0,255,0,255,0,0,255,221,0,0,0,0,144,144,144,255,255,"
                        "255,0,255,0,255,221,0,255,100,0,0,0,255,0,0,0,0,0,0,0,0,0"));

    // A default set of colours is written as 63 zeros after the name. For example, the name "Abc"
    // gives "Vy,Abc,0,0,…,0".
    ThemeColours unset;
    QCOMPARE(ThemeFile::line(QStringLiteral("Abc"), unset),
             "Vy,Abc" + QByteArray(",0").repeated(63));
    // The name is written as UTF-8.
    QVERIFY(ThemeFile::line(QStringLiteral("Grün"), unset).startsWith("Vy,Gr\xC3\xBCn,0,"));
}

void TestThemeFile::builtInsRoundTrip()
{
    // Writes and reads back each built-in theme, so every colour set must survive a round trip
    // without change.
    for (int i = 0; i < BuiltInThemes::Count; ++i) {
        const QString name = BuiltInThemes::name(i);
        // The path comes from pathForName, so the built-in names must also give usable file names.
        const QString path = ThemeFile::pathForName(m_dir.path(), name);
        QVERIFY(ThemeFile::write(path, name, BuiltInThemes::colours(i)).ok);
        const std::optional<ThemeFile::Content> content = ThemeFile::read(path);
        QVERIFY(content);
        QCOMPARE(content->name, name);
        QVERIFY(content->colours == BuiltInThemes::colours(i));
    }
}

void TestThemeFile::readTolerance_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("name");
    QTest::addColumn<ThemeColours>("colours");

    const ThemeColours candy = BuiltInThemes::colours(2);
    const QByteArray line = themeLine("Sweet", candy);
    // Cutting at the last comma drops one number, which leaves 64 fields where a full line has 65.
    const QByteArray withoutLastField = line.left(line.lastIndexOf(','));

    QTest::newRow("as written") << line << true << "Sweet" << candy;
    // One field short is refused, but an extra field is ignored (next row), so 65 fields is a
    // minimum and not an exact count.
    QTest::newRow("64 fields") << withoutLastField << false << "" << ThemeColours();
    QTest::newRow("66 fields") << line + ",17" << true << "Sweet" << candy;
    // Only the first line counts, and a CR before the LF does not become part of the last number.
    QTest::newRow("CRLF and a second line") << line + "\r\nVy,Other,1,2,3\r\n"
                                            << true << "Sweet" << candy;
    QTest::newRow("LF") << line + "\n" << true << "Sweet" << candy;
    // The reader does not check the leading "Vy" marker, so "Xx" reads as well.
    QTest::newRow("first field not examined") << "Xx" + line.mid(2) << true << "Sweet" << candy;
    // Drops the name, so the line begins "Vy,,0,…". The reader accepts an empty name even though
    // write refuses one (see refusedNames_data).
    QTest::newRow("empty name") << "Vy," + line.mid(line.indexOf(",Sweet") + 6) << true << ""
                                << candy;

    ThemeColours changed = candy;
    changed[0] = QColor(0, 0, 0); // an empty red reads as 0, which Candy has anyway
    changed[1] = QColor(0, 255, 255); // a letter for red
    QByteArray badNumbers = line;
    badNumbers.replace(",Sweet,0,0,0,255,", ",Sweet,,0,0,x,");
    // Unreadable numbers turn into 0 and do not reject the line. Only the two colours whose
    // numbers changed differ from Candy.
    QTest::newRow("empty field and letter") << badNumbers << true << "Sweet" << changed;

    ThemeColours outOfRange = candy;
    outOfRange[0] = QColor(); // red 300
    outOfRange[1] = QColor(); // blue -1
    QByteArray range = line;
    range.replace(",Sweet,0,0,0,255,255,255,", ",Sweet,300,0,0,255,255,-1,");
    // A number outside 0 to 255 does not reject the line and is not clamped. Its colour becomes a
    // default (invalid) QColor instead.
    QTest::newRow("out of range") << range << true << "Sweet" << outOfRange;

    // Too large for an int: no number.
    ThemeColours huge = candy;
    huge[0] = QColor(0, 0, 0);
    QByteArray tooLarge = line;
    tooLarge.replace(",Sweet,0,", ",Sweet,99999999999,");
    // The number overflows an int, so it reads as 0. Region 0 then becomes black, not invalid.
    QTest::newRow("beyond int") << tooLarge << true << "Sweet" << huge;

    // An empty file has no first line and so is not read.
    QTest::newRow("empty file") << QByteArray() << false << "" << ThemeColours();
    // 64 commas make 65 empty fields, which is just enough. Every number reads as 0, so every
    // colour is black and the name is empty.
    QTest::newRow("one line of commas") << QByteArray(64, ',') << true << "" << [] {
        ThemeColours black;
        black.fill(QColor(0, 0, 0));
        return black;
    }();
    // The name alone fills MaxLineBytes, so the file is longer than the limit and is refused even
    // though its fields are otherwise valid.
    QTest::newRow("line longer than a theme can be")
        << "Vy," + QByteArray(ThemeFile::MaxLineBytes, 'n') + line.mid(line.indexOf(",0,")) << false
        << "" << ThemeColours();
}

void TestThemeFile::readTolerance()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, reads);
    QFETCH(QString, name);
    QFETCH(ThemeColours, colours);

    // Each row gets its own file, named after its data tag. Files from earlier rows therefore stay
    // in place without clashing.
    const QString fileName = QString::fromLatin1(QTest::currentDataTag()) + ".thm";
    QVERIFY(writeTestFile(QDir(m_dir.path()), fileName, bytes));
    const std::optional<ThemeFile::Content> content
        = ThemeFile::read(QDir(m_dir.path()).filePath(fileName));
    // read and parseLine must accept and refuse the same inputs. parseLine also gets the raw
    // bytes, including any CR, LF and second line.
    QCOMPARE(bool(content), reads);
    // The line itself, line end and all, parses as the file reads (a file too long is refused
    // before its line is parsed).
    if (bytes.size() <= ThemeFile::MaxLineBytes) {
        const std::optional<ThemeFile::Content> parsed
            = ThemeFile::parseLine(QString::fromUtf8(bytes));
        QCOMPARE(bool(parsed), reads);
        if (parsed) {
            QCOMPARE(parsed->name, name);
            // Compared with what read produced, not with the expected colours. Both paths must
            // give the same result, invalid colours included.
            QVERIFY(parsed->colours == content->colours);
        }
    }
    // A refused file has no name or colours to compare.
    if (!content)
        return;
    QCOMPARE(content->name, name);
    for (int region = 0; region < RegionCount; ++region)
        QCOMPARE(content->colours[region], colours[region]);
    // What was read writes back as the theme it stands for: unset colours as 0,0,0.
    const std::optional<ThemeFile::Content> again
        = ThemeFile::parseLine(QString::fromUtf8(ThemeFile::line(name, content->colours)));
    QVERIFY(again);
    for (int region = 0; region < RegionCount; ++region) {
        const QColor c = colours[region];
        // An invalid colour, such as red 300 in the "out of range" row, is written as 0,0,0. It
        // therefore comes back black, while every valid colour comes back unchanged.
        QCOMPARE(again->colours[region], c.isValid() ? c : QColor(0, 0, 0));
    }
}

void TestThemeFile::unreadableFiles()
{
    // A missing file and a folder both give an empty result rather than an error.
    QVERIFY(!ThemeFile::read(QDir(m_dir.path()).filePath("missing.thm")));
    QVERIFY(!ThemeFile::read(m_dir.path())); // a folder
    // A pipe with no writer is refused at once; opened, it would hold the window for ever.
    HeldPipe pipe(QDir(m_dir.path()).filePath("pipe.thm"), false);
    // If the pipe could not be made, the timing check below would test nothing.
    QVERIFY(pipe.isMade());
    bool read = true;
    // endsInTime checks that the read returns within its time limit. read starts as true, so the
    // final check only passes if the call really returned no content.
    QVERIFY(pipe.endsInTime(
        [&] { read = ThemeFile::read(QDir(m_dir.path()).filePath("pipe.thm")).has_value(); }));
    QVERIFY(!read);
}

void TestThemeFile::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");

    QTest::newRow("plain") << "Deep Blue" << false;
    QTest::newRow("punctuation") << "My Theme (2) & more!" << false;
    QTest::newRow("non-ASCII") << "Grün Ω" << false;
    // Commas and line breaks would break the one-line, comma-separated format, so these names are
    // refused. Other punctuation and letters outside ASCII are allowed.
    QTest::newRow("comma") << "Red, Green" << true;
    QTest::newRow("LF") << "Red\nGreen" << true;
    QTest::newRow("CR") << "Red\rGreen" << true;
    QTest::newRow("tab") << "Red\tGreen" << true;
    // A NUL at the start of the name is refused even though other characters follow.
    QTest::newRow("NUL") << QString(QChar(0)) + "x" << true;
    QTest::newRow("DEL") << QString(QChar(0x7F)) << true;
    QTest::newRow("empty") << "" << true;
}

void TestThemeFile::refusedNames()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);

    // nameProblem returns an empty text for an accepted name and a message for a refused one.
    QCOMPARE(!ThemeFile::nameProblem(name).isEmpty(), refused);
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("refused.thm"));
    // Clears any file from the previous row, so the existence check below only sees what this
    // write made.
    QFile::remove(path);
    const ThemeFile::WriteResult result = ThemeFile::write(path, name, BuiltInThemes::colours(1));
    QCOMPARE(result.ok, !refused);
    QCOMPARE(result.error.isEmpty(), !refused);
    // A refused name must leave no file behind, not even an empty one.
    QCOMPARE(QFile::exists(path), !refused);
    if (!refused) {
        const std::optional<ThemeFile::Content> content = ThemeFile::read(path);
        QVERIFY(content);
        // An accepted name reads back unchanged, for example "Grün Ω" keeps its non-ASCII letters.
        QCOMPARE(content->name, name);
    }
}

void TestThemeFile::failedWriteReported()
{
    // The folder in this path does not exist, so the file cannot be created.
    const QString path = QDir(m_dir.path()).filePath("no such folder/Deep.thm");
    const ThemeFile::WriteResult result
        = ThemeFile::write(path, QStringLiteral("Deep"), BuiltInThemes::colours(0));
    QVERIFY(!result.ok);
    // The error text must name the file so the user can tell which save failed.
    QVERIFY(result.error.contains(QStringLiteral("Deep.thm")));
    QVERIFY(!QFile::exists(path));
}

void TestThemeFile::fullDiskKeepsTheOldFile()
{
    // The line is shorter than a file's buffer, so only the last flush meets the full disk.
    const QString path = QDir(m_dir.path()).filePath("Full.thm");
    // The old contents are a valid theme line that the failed write must not touch.
    const QByteArray old = ThemeFile::line(QStringLiteral("Full"), BuiltInThemes::colours(0));
    QVERIFY(writeTestFile(QDir(m_dir.path()), "Full.thm", old));
    ThemeFile::WriteResult result;
    {
        // FileSizeLimit lasts only for this block. The limit is gone before the file is read back
        // below.
        FileSizeLimit limit(100);
        QVERIFY(limit.isActive());
        result = ThemeFile::write(path, QStringLiteral("Full"), BuiltInThemes::colours(1));
    }
    // The new line is longer than the 100-byte limit, so the write cannot finish.
    QVERIFY(!result.ok);
    QVERIFY(result.error.contains(QStringLiteral("Full.thm")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    // The hidden flag lets this listing see hidden temporary files beside the target. Only
    // "Full.thm" may remain, so nothing half-written is left behind.
    QCOMPARE(QDir(m_dir.path()).entryList({"Full.thm*"}, QDir::Files | QDir::Hidden),
             QStringList {"Full.thm"});
}

void TestThemeFile::linkIsRefused()
{
    // The link points to a file outside the theme folder, so a write that followed it would change
    // a file elsewhere.
    QTemporaryDir elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath("victim");
    QVERIFY(writeTestFile(QDir(elsewhere.path()), "victim", "not a theme"));
    const QString path = QDir(m_dir.path()).filePath("Linked.thm");
    QVERIFY(QFile::link(victim, path));
    const ThemeFile::WriteResult result
        = ThemeFile::write(path, QStringLiteral("Linked"), BuiltInThemes::colours(0));
    QVERIFY(!result.ok);
    // The exact error text comes from SafeFileWriter::refusedText, so the refusal happens in the
    // shared writer.
    QCOMPARE(result.error, SafeFileWriter::refusedText(path));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The target's bytes must be unchanged, and the next check shows that the link itself was not
    // replaced by a regular file.
    QCOMPARE(file.readAll(), QByteArray("not a theme"));
    QVERIFY(QFileInfo(path).isSymLink());
}

void TestThemeFile::pathsStayInFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("plain") << "Deep Blue"
                           << "Deep Blue.thm";
    QTest::newRow("dots kept") << "My.Theme"
                               << "My.Theme.thm";
    // A leading dot becomes '_', later dots stay, and each slash becomes '_'. So "../x" gives
    // "_._x" and can never name a parent folder.
    QTest::newRow("parent") << "../x"
                            << "_._x.thm";
    QTest::newRow("sub-folder") << "a/b"
                                << "a_b.thm";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "_etc_passwd.thm";
    // A backslash becomes '_' in the same way as a slash, so "..\x" gives the same file name as
    // "../x".
    QTest::newRow("backslash") << "..\\x"
                               << "_._x.thm";
    QTest::newRow("line break") << "a\nb"
                                << "a_b.thm";
    // An empty name still gives a file name, "_.thm", and not a bare ".thm".
    QTest::newRow("empty") << ""
                           << "_.thm";
}

void TestThemeFile::pathsStayInFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);

    const QString path = ThemeFile::pathForName(m_dir.path(), name);
    // The expected path is joined with a forward slash, so pathForName must build exactly this
    // form and not just an equal path.
    QCOMPARE(path, m_dir.path() + '/' + fileName);
    // Checks a second way that the file sits directly in the theme folder, by comparing its
    // absolute parent with the folder.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
}

void TestThemeFile::earlierFileNamesKept_data()
{
    // Names that can be written, the file the earlier rule gave each (every character kept but
    // separators and control characters), and the file the plain rule gives it now.
    QTest::addColumn<QString>("name");
    // Each row holds the name, the file the earlier rule gave that name, and the file pathForName
    // gives it now.
    QTest::addColumn<QString>("earlierFile");
    QTest::addColumn<QString>("plainFile");

    QTest::newRow("plain") << "Deep Blue"
                           << "Deep Blue.thm"
                           << "Deep Blue.thm";
    QTest::newRow("punctuation") << "My Theme (2) & more!"
                                 << "My Theme (2) & more!.thm"
                                 << "My Theme (2) & more!.thm";
    QTest::newRow("other scripts") << "Grün Ω"
                                   << "Grün Ω.thm"
                                   << "Grün Ω.thm";
    QTest::newRow("dots") << "v1.2"
                          << "v1.2.thm"
                          << "v1.2.thm";
    QTest::newRow("colon") << "Deep: 30m"
                           << "Deep: 30m.thm"
                           << "Deep_ 30m.thm";
    QTest::newRow("star, question") << "Best*?"
                                    << "Best*?.thm"
                                    << "Best__.thm";
    QTest::newRow("quotes, bars") << "\"A\" | <B>"
                                  << "\"A\" | <B>.thm"
                                  << "_A_ _ _B_.thm";
    // '°' and '€' become '_' under the plain rule, even though letters outside ASCII, such as
    // "Grün Ω", are kept.
    QTest::newRow("symbol") << "Reef °C €"
                            << "Reef °C €.thm"
                            << "Reef _C _.thm";
    // A leading dot becomes '_' under the plain rule, so the file is not hidden.
    QTest::newRow("leading dot") << ".Night"
                                 << ".Night.thm"
                                 << "_Night.thm";
    QTest::newRow("slash") << "Red/Green"
                           << "Red_Green.thm"
                           << "Red_Green.thm";
}

void TestThemeFile::earlierFileNamesKept()
{
    QFETCH(QString, name);
    QFETCH(QString, earlierFile);
    QFETCH(QString, plainFile);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QDir dir(folder.path());
    // A name with no saved file always maps to its plain file.
    QCOMPARE(ThemeFile::pathForName(folder.path(), name), dir.filePath(plainFile));

    // A theme from the file its name had: saved and read back there.
    QVERIFY(writeTestFile(dir, earlierFile, ThemeFile::line(name, BuiltInThemes::colours(0))));
    // scanFolder reads the file under its earlier name, and pathForTheme then saves back to that
    // same file and not to a new one.
    std::vector<ColourTheme> themes = ThemeFile::scanFolder(folder.path());
    QCOMPARE(themes.size(), std::size_t(1));
    QCOMPARE(themes.front().name, name);
    QCOMPARE(ThemeFile::pathForTheme(folder.path(), themes.front()), dir.filePath(earlierFile));

    // A theme from a file of another name follows its name, as one that has no file does.
    QVERIFY(dir.remove(earlierFile));
    // Moving the same line into "other.thm" breaks the match between the file and the name.
    QVERIFY(writeTestFile(dir, "other.thm", ThemeFile::line(name, BuiltInThemes::colours(0))));
    themes = ThemeFile::scanFolder(folder.path());
    QCOMPARE(themes.size(), std::size_t(1));
    // A file whose name matches neither rule is not reused. Saving goes to the plain file instead,
    // just as for a theme with no file.
    QCOMPARE(ThemeFile::pathForTheme(folder.path(), themes.front()), dir.filePath(plainFile));
    ColourTheme unsaved;
    unsaved.kind = ThemeKind::DeviceCustom1;
    unsaved.name = name;
    // A device theme that was never saved to a file also maps to the plain file of its name.
    QCOMPARE(ThemeFile::pathForTheme(folder.path(), unsaved), dir.filePath(plainFile));

    const ThemeList builtIns;
    // The first built-in theme in a ThemeList maps to the file for the name "Vy Smart".
    QCOMPARE(ThemeFile::pathForTheme(folder.path(), builtIns.at(0)), dir.filePath("Vy Smart.thm"));
}

void TestThemeFile::folderListing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    const ThemeColours smart = BuiltInThemes::colours(0);
    QVERIFY(writeTestFile(folder, "beta.thm", themeLine("Beta", smart)));
    // The file name and the theme name differ here. The listing must use the name inside the file
    // ("Zed") and the extension match must ignore case.
    QVERIFY(writeTestFile(folder, "Alpha.THM", themeLine("Zed", smart)));
    QVERIFY(writeTestFile(folder, "Gamma.thm", themeLine("Gamma", smart)));
    // A valid theme line under another extension is skipped.
    QVERIFY(writeTestFile(folder, "notes.txt", themeLine("Txt", smart)));
    // Too few fields: the file is skipped, not listed as broken.
    QVERIFY(writeTestFile(folder, "short.thm", "Vy,Short,1,2,3"));
    // A second file with the same theme name is listed too. Duplicates are not merged.
    QVERIFY(writeTestFile(folder, "twin.thm", themeLine("Beta", smart)));
    // A folder with a ".thm" name is not read as a theme.
    QVERIFY(folder.mkdir("folder.thm"));

    const std::vector<ColourTheme> themes = ThemeFile::scanFolder(dir.path());
    QStringList names;
    QStringList files;
    for (const ColourTheme &theme : themes) {
        names << theme.name;
        files << QFileInfo(theme.filePath).fileName();
        QCOMPARE(theme.kind, ThemeKind::File);
        QVERIFY(theme.defined);
        // A theme read from a folder is marked defined but not valid.
        QVERIFY(!theme.valid);
    }
    // The order is by file name, ignoring case, so "Alpha", "beta", "Gamma" and then "twin".
    QCOMPARE(files, QStringList({"Alpha.THM", "beta.thm", "Gamma.thm", "twin.thm"}));
    // The names follow the same order as the files. "Zed" comes first because it is read from
    // "Alpha.THM".
    QCOMPARE(names, QStringList({"Zed", "Beta", "Gamma", "Beta"}));

    // A folder that does not exist lists nothing.
    QVERIFY(ThemeFile::scanFolder(folder.filePath("missing")).empty());
    // An empty folder setting lists nothing, not the working folder.
    const QString before = QDir::currentPath();
    // The working folder is switched to a folder full of themes. An empty path that fell back to
    // the working folder would therefore list them and fail.
    QVERIFY(QDir::setCurrent(dir.path()));
    const bool none = ThemeFile::scanFolder(QString()).empty();
    // The working folder is restored before the result is checked, so a failure here cannot leave
    // later tests running in the wrong folder.
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(none);
}

QTEST_GUILESS_MAIN(TestThemeFile)
#include "tst_themefile.moc"
