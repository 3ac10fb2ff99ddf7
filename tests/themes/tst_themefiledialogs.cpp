// Theme files as the designer's user meets them: the list over a folder, SAVE, SAVE AS, DELETE,
// the folder button, the question before leaving a modified theme (list, CLOSE, Escape), saves
// that cannot be written, and a custom slot of the display kept as a theme file.

#include "core/safefilewriter.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/programlook.h"
#include "themefixtures.h"
#include "themes/devicecolours.h"
#include "themes/themedesigner.h"

#include "widgets/clickablelabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int VySmart = 0;
constexpr int VyCandy = 2;
// A background a shade off black: the theme stays legible.
const QColor Edit(0, 0, 8);

QPushButton *button(const QWidget &dialog, const char *name)
{
    return dialog.findChild<QPushButton *>(QString::fromLatin1(name));
}

QListWidget *themeList(const QWidget &dialog)
{
    return dialog.findChild<QListWidget *>(QStringLiteral("listWidgetThemes"));
}

QComboBox *slotList(const QWidget &dialog, int slot)
{
    return dialog.findChild<QComboBox *>(QStringLiteral("comboBoxCustom%1").arg(slot));
}

QStringList listedNames(const QWidget &dialog)
{
    QStringList names;
    const QListWidget *list = themeList(dialog);
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

QString currentName(const ThemeDesigner &d)
{
    return d.themes().at(d.currentTheme()).name;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Edits the current theme's background.
void editBackground(ThemeDesigner &d)
{
    d.applyColour(d.currentTheme(), 0, Edit);
    QVERIFY(d.isModified());
    QVERIFY(d.currentValid());
    QCOMPARE(d.themeColour(d.currentTheme(), 0), Edit);
}

// The scripted answer to a file dialog: a path chosen, or the dialog cancelled (empty path).
void answerFileDialog(ModalResponder &responder, const QString &path)
{
    responder.when(QStringLiteral("QFileDialog")).run([path](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(files);
        if (path.isEmpty()) {
            files->reject();
            return;
        }
        // The path as the user types it.
        auto *typed = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(typed);
        typed->setText(path);
        static_cast<QDialog *>(files)->done(QDialog::Accepted);
    });
}

void verifyAnswered(const ModalResponder &responder)
{
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join('\n')));
    QTRY_VERIFY_WITH_TIMEOUT(responder.allStepsDone(), 10000);
}

// A block as the display holds it: slot 1 and slot 2 from two sets of colours.
QByteArray displayBlock(const ThemeColours &custom1, const ThemeColours &custom2)
{
    return DeviceColours::packBlock(&custom1, &custom2);
}

ThemeColours allOf(const QColor &colour)
{
    ThemeColours colours;
    colours.fill(colour);
    return colours;
}

} // namespace

class TestThemeFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listOverFolder();
    void saveAsOfModifiedBuiltIn();
    void saveInPlace();
    void saveQuestionOnThemeChange_data();
    void saveQuestionOnThemeChange();
    void saveQuestionOnLeaving_data();
    void saveQuestionOnLeaving();
    void cancelledSaveAsKeepsTheBuiltInEdits();
    void uploadTabAsksWithoutCancel();
    void invalidThemeCanOnlyBeDiscarded();
    void failedSaveKeepsTheEdits_data();
    void failedSaveKeepsTheEdits();
    void linkedThemeFileIsRefused();
    void earlierFileNameIsSavedInPlace();
    void deletePicksTheNextTheme_data();
    void deletePicksTheNextTheme();
    void deleteThatFails_data();
    void deleteThatFails();
    void folderButton();
    void deviceSlotSavedAsFile();
    void slotListsShowWhatTheDisplayHolds();

private:
    void makeDesigner();
    // The designer on screen with the current theme's background edited; false if not shown.
    bool showEditedDesigner();
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ThemeDesigner> m_designer;
};

void TestThemeFileDialogs::initTestCase()
{
    const QString failed = ProgramLook::apply();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void TestThemeFileDialogs::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QSettings().clear();
    QSettings().setValue(ThemeDesigner::SettingsThemeDirectoryKey, m_dir->path());
    const QDir dir(m_dir->path());
    // Two legible file themes, one named in lower case, and one whose colours are illegible.
    QVERIFY(writeTestFile(dir, QStringLiteral("alpha.thm"),
                          themeLine("Alpha", BuiltInThemes::colours(VySmart))));
    QVERIFY(writeTestFile(dir, QStringLiteral("b.THM"),
                          themeLine("zulu", BuiltInThemes::colours(VyCandy))));
    QVERIFY(
        writeTestFile(dir, QStringLiteral("dark.thm"), themeLine("Dark", allOf(QColor(0, 0, 0)))));
}

void TestThemeFileDialogs::cleanup()
{
    m_designer.reset();
    m_dir.reset();
}

void TestThemeFileDialogs::makeDesigner()
{
    m_designer = std::make_unique<ThemeDesigner>(nullptr, 0, nullptr);
}

bool TestThemeFileDialogs::showEditedDesigner()
{
    makeDesigner();
    m_designer->show();
    if (!QTest::qWaitForWindowExposed(m_designer.get()))
        return false;
    editBackground(*m_designer);
    return !QTest::currentTestFailed();
}

void TestThemeFileDialogs::listOverFolder()
{
    const QDir dir(m_dir->path());
    // Not theme files: another extension, a line one field short, an unreadable name.
    QVERIFY(writeTestFile(dir, QStringLiteral("notes.txt"),
                          themeLine("Notes", BuiltInThemes::colours(VySmart))));
    QByteArray shortLine = themeLine("Short", BuiltInThemes::colours(VySmart));
    shortLine.truncate(shortLine.lastIndexOf(','));
    QVERIFY(writeTestFile(dir, QStringLiteral("short.thm"), shortLine));
    // A file named after a built-in is listed beside it.
    QVERIFY(writeTestFile(dir, QStringLiteral("twin.thm"),
                          themeLine("Vy Smart", BuiltInThemes::colours(VyCandy))));
    makeDesigner();
    const ThemeDesigner &d = *m_designer;

    QCOMPARE(listedNames(d),
             QStringList({"Alpha", "Dark", "Vy Candy", "Vy Colour Blind", "Vy Monochrome Black",
                          "Vy Monochrome Green", "Vy Monochrome White", "Vy Smart", "Vy Smart",
                          "zulu"}));
    QCOMPARE(currentName(d), QStringLiteral("Vy Smart"));
    QCOMPARE(d.themes().at(d.currentTheme()).kind, ThemeKind::BuiltIn);
    QCOMPARE(button(d, "directoryBtn")->text(), m_dir->path());
}

void TestThemeFileDialogs::saveAsOfModifiedBuiltIn()
{
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    editBackground(d);
    QVERIFY(!button(d, "saveBtn")->isEnabled()); // a built-in is saved only under a new name

    ModalResponder responder;
    answerFileDialog(responder, path(QStringLiteral("Mine.thm")));
    button(d, "saveAsBtn")->click();
    verifyAnswered(responder);

    // The file holds the edited colours under the chosen name, one line without a line end.
    ThemeColours edited = BuiltInThemes::colours(VySmart);
    edited[0] = Edit;
    QCOMPARE(fileBytes(path(QStringLiteral("Mine.thm"))), themeLine("Mine", edited));
    QVERIFY(!fileBytes(path(QStringLiteral("Mine.thm"))).endsWith('\n'));
    // The built-in shows its own colours again; the new theme is current and listed.
    QCOMPARE(d.themes().at(VySmart).colours, BuiltInThemes::colours(VySmart));
    QCOMPARE(currentName(d), QStringLiteral("Mine"));
    QCOMPARE(d.themes().at(d.currentTheme()).kind, ThemeKind::File);
    QCOMPARE(d.themeColour(d.currentTheme(), 0), Edit);
    QCOMPARE(themeList(d)->currentItem()->text(), QStringLiteral("Mine"));
    QVERIFY(!d.isModified());
    QCOMPARE(d.windowTitle(), QStringLiteral("Vy Theme Designer - Mine"));
    QVERIFY(button(d, "deleteBtn")->isEnabled());
}

void TestThemeFileDialogs::saveInPlace()
{
    // A file theme is saved under its own name in the theme folder.
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    QVERIFY(d.selectThemeByName(QStringLiteral("Alpha")));
    QVERIFY(!button(d, "saveBtn")->isEnabled());
    editBackground(d);
    QVERIFY(button(d, "saveBtn")->isEnabled());
    button(d, "saveBtn")->click();

    ThemeColours edited = BuiltInThemes::colours(VySmart);
    edited[0] = Edit;
    QCOMPARE(fileBytes(path(QStringLiteral("Alpha.thm"))), themeLine("Alpha", edited));
    QVERIFY(!d.isModified());
    QVERIFY(!button(d, "saveBtn")->isEnabled());
    QCOMPARE(d.windowTitle(), QStringLiteral("Vy Theme Designer - Alpha"));
}

void TestThemeFileDialogs::saveQuestionOnThemeChange_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("leaves"); // the clicked theme becomes current
    QTest::addColumn<bool>("fileHoldsEdits");

    QTest::newRow("Cancel") << QStringLiteral("Cancel") << false << false;
    QTest::newRow("Discard") << QStringLiteral("Discard") << true << false;
    QTest::newRow("Save") << QStringLiteral("Save") << true << true;
}

void TestThemeFileDialogs::saveQuestionOnThemeChange()
{
    QFETCH(QString, answer);
    QFETCH(bool, leaves);
    QFETCH(bool, fileHoldsEdits);
    // The file of the theme's name, which Save writes and Discard reads back.
    const QByteArray original = themeLine("Alpha", BuiltInThemes::colours(VySmart));
    QVERIFY(writeTestFile(QDir(m_dir->path()), QStringLiteral("Alpha.thm"), original));
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    QVERIFY(d.selectThemeByName(QStringLiteral("Alpha")));
    const int alpha = d.currentTheme();
    const int alphaRow = themeList(d)->currentRow();
    editBackground(d);

    ModalResponder responder;
    responder.when(QStringLiteral("QMessageBox")).clickButton(answer);
    themeList(d)->setCurrentRow(listedNames(d).indexOf(QStringLiteral("zulu")));
    verifyAnswered(responder);
    QCOMPARE(responder.seen().size(), 1);
    QCOMPARE(responder.seen().first().windowTitle, QStringLiteral("Theme Designer"));
    QVERIFY(responder.seen().first().labels.contains(
        QStringLiteral("The theme has been modified.\n\nDo you want to save it?")));

    ThemeColours edited = BuiltInThemes::colours(VySmart);
    edited[0] = Edit;
    QCOMPARE(fileBytes(path(QStringLiteral("Alpha.thm"))),
             fileHoldsEdits ? themeLine("Alpha", edited) : original);
    if (leaves) {
        QCOMPARE(currentName(d), QStringLiteral("zulu"));
        QVERIFY(!d.isModified());
        QCOMPARE(themeList(d)->currentItem()->text(), QStringLiteral("zulu"));
        // Discarded edits are gone from memory too.
        QCOMPARE(d.themeColour(alpha, 0), fileHoldsEdits ? Edit : QColor(0, 0, 0));
    } else {
        QCOMPARE(d.currentTheme(), alpha);
        QVERIFY(d.isModified());
        QCOMPARE(d.themeColour(alpha, 0), Edit);
        QTRY_COMPARE(themeList(d)->currentRow(), alphaRow);
    }
}

void TestThemeFileDialogs::saveQuestionOnLeaving_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");

    QTest::newRow("CLOSE, Cancel") << false << QStringLiteral("Cancel") << false;
    QTest::newRow("CLOSE, Discard") << false << QStringLiteral("Discard") << true;
    QTest::newRow("Escape, Cancel") << true << QStringLiteral("Cancel") << false;
    QTest::newRow("Escape, Discard") << true << QStringLiteral("Discard") << true;
}

void TestThemeFileDialogs::saveQuestionOnLeaving()
{
    QFETCH(bool, escape);
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QVERIFY(showEditedDesigner());
    ThemeDesigner &d = *m_designer;

    ModalResponder responder;
    responder.when(QStringLiteral("QMessageBox")).clickButton(answer);
    if (escape)
        QTest::keyClick(&d, Qt::Key_Escape);
    else
        button(d, "closeBtn")->click();
    verifyAnswered(responder);
    QCOMPARE(responder.seen().size(), 1);
    if (closes) {
        QTRY_VERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.themes().at(VySmart).colours, BuiltInThemes::colours(VySmart));
    } else {
        QVERIFY(d.isVisible());
        QVERIFY(d.isModified());
    }
}

void TestThemeFileDialogs::cancelledSaveAsKeepsTheBuiltInEdits()
{
    // Save on a modified built-in asks for a new file; cancelling it stays on the built-in
    // with its edits, still marked modified, rather than leaving them behind unseen.
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    editBackground(d);
    const int smartRow = themeList(d)->currentRow();

    ModalResponder responder;
    responder.when(QStringLiteral("QMessageBox")).clickButton(QStringLiteral("Save"));
    answerFileDialog(responder, QString());
    themeList(d)->setCurrentRow(listedNames(d).indexOf(QStringLiteral("Alpha")));
    verifyAnswered(responder);

    QCOMPARE(d.currentTheme(), VySmart);
    QVERIFY(d.isModified());
    QCOMPARE(d.themeColour(VySmart, 0), Edit);
    QTRY_COMPARE(themeList(d)->currentRow(), smartRow);
    QCOMPARE(QDir(m_dir->path()).entryList({"*.thm"}, QDir::Files).size(), 3);
}

void TestThemeFileDialogs::uploadTabAsksWithoutCancel()
{
    // The Upload tab shows what the display holds, not the edits: they are saved or dropped.
    QVERIFY(showEditedDesigner());
    ThemeDesigner &d = *m_designer;

    ModalResponder responder;
    QStringList offered;
    responder.when(QStringLiteral("QMessageBox")).run([&offered](QWidget *box) {
        for (const QPushButton *b : box->findChildren<QPushButton *>())
            offered << b->text().remove(QLatin1Char('&'));
        offered.sort();
    });
    responder.when(QStringLiteral("QMessageBox")).clickButton(QStringLiteral("Discard"));
    QTabBar *bar = d.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    verifyAnswered(responder);

    QCOMPARE(offered, QStringList({"Discard", "Save"}));
    QVERIFY(!d.isModified());
    QCOMPARE(d.themeColour(d.currentTheme(), 0), BuiltInThemes::colours(VySmart)[0]);
}

void TestThemeFileDialogs::invalidThemeCanOnlyBeDiscarded()
{
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    QVERIFY(d.selectThemeByName(QStringLiteral("Alpha")));
    // Text as black as the background cannot be read.
    d.applyColour(d.currentTheme(), 1, QColor(0, 0, 0));
    QVERIFY(!d.currentValid());
    QVERIFY(!button(d, "saveBtn")->isEnabled());
    QVERIFY(!button(d, "saveAsBtn")->isEnabled());

    ModalResponder responder;
    responder.when(QStringLiteral("QMessageBox")).run([](QWidget *box) {
        const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
        QStringList texts;
        for (const QPushButton *b : buttons)
            texts << b->text().remove(QLatin1Char('&'));
        texts.sort();
        QCOMPARE(texts, QStringList({"Cancel", "Discard"}));
    });
    responder.when(QStringLiteral("QMessageBox")).clickButton(QStringLiteral("Discard"));
    themeList(d)->setCurrentRow(listedNames(d).indexOf(QStringLiteral("zulu")));
    verifyAnswered(responder);
    QVERIFY(
        responder.seen().first().labels.contains(QStringLiteral("Unable to save invalid theme.")));
    QCOMPARE(currentName(d), QStringLiteral("zulu"));
}

void TestThemeFileDialogs::failedSaveKeepsTheEdits_data()
{
    QTest::addColumn<bool>("saveAs");
    QTest::newRow("SAVE onto a name taken by a folder") << false;
    QTest::newRow("SAVE AS onto the same name") << true;
}

void TestThemeFileDialogs::failedSaveKeepsTheEdits()
{
    QFETCH(bool, saveAs);
    // A folder where the file should go stops the write for every user, root included.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Alpha.thm")));
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    QVERIFY(d.selectThemeByName(QStringLiteral("Alpha")));
    editBackground(d);

    ModalResponder responder;
    if (saveAs)
        answerFileDialog(responder, path(QStringLiteral("Alpha.thm")));
    responder.when(QStringLiteral("QMessageBox")).clickButton(QStringLiteral("OK"));
    button(d, saveAs ? "saveAsBtn" : "saveBtn")->click();
    verifyAnswered(responder);

    const QStringList said = responder.seen().last().labels;
    QVERIFY2(said.join(' ').contains(QLatin1String("The theme has not been saved.")),
             qPrintable(said.join(' ')));
    QVERIFY(d.isModified());
    QCOMPARE(d.windowTitle(), QStringLiteral("Vy Theme Designer - Alpha *"));
    QCOMPARE(currentName(d), QStringLiteral("Alpha"));
    QCOMPARE(d.themeColour(d.currentTheme(), 0), Edit);
    QCOMPARE(d.themeDirectory(), m_dir->path());
    QVERIFY(button(d, "saveBtn")->isEnabled());

    // The save question's Save (in place, for a file theme) that fails stays on the theme too.
    ModalResponder question;
    question.when(QStringLiteral("QMessageBox")).clickButton(QStringLiteral("Save"));
    question.when(QStringLiteral("QMessageBox")).clickButton(QStringLiteral("OK"));
    button(d, "closeBtn")->click();
    verifyAnswered(question);
    QVERIFY(d.isModified());
    QCOMPARE(d.result(), 0);
}

void TestThemeFileDialogs::linkedThemeFileIsRefused()
{
    // A theme file that is a link to a file elsewhere: SAVE does not write through it.
    QTemporaryDir elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath(QStringLiteral("victim.thm"));
    const QByteArray original = themeLine("Linked", BuiltInThemes::colours(VySmart));
    QVERIFY(writeTestFile(QDir(elsewhere.path()), QStringLiteral("victim.thm"), original));
    QVERIFY(QFile::link(victim, path(QStringLiteral("Linked.thm"))));
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    QVERIFY(d.selectThemeByName(QStringLiteral("Linked")));
    editBackground(d);

    ModalResponder responder;
    responder.when(QStringLiteral("QMessageBox")).clickButton(QStringLiteral("OK"));
    button(d, "saveBtn")->click();
    verifyAnswered(responder);

    const QString said = responder.seen().last().labels.join(' ');
    QVERIFY2(said.contains(SafeFileWriter::refusedText(path(QStringLiteral("Linked.thm"))))
                 && said.contains(QLatin1String("The theme has not been saved.")),
             qPrintable(said));
    QCOMPARE(fileBytes(victim), original);
    QVERIFY(QFileInfo(path(QStringLiteral("Linked.thm"))).isSymLink());
    QVERIFY(d.isModified());
}

void TestThemeFileDialogs::earlierFileNameIsSavedInPlace()
{
    // Earlier versions kept a ":" in a theme's file name, where file names now get "_". The
    // theme of such a file is saved into it and read back from it, not written beside it.
    const QByteArray original = themeLine("Deep: 30m", BuiltInThemes::colours(VySmart));
    QVERIFY(writeTestFile(QDir(m_dir->path()), QStringLiteral("Deep: 30m.thm"), original));
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    QVERIFY(d.selectThemeByName(QStringLiteral("Deep: 30m")));
    editBackground(d);
    button(d, "saveBtn")->click();
    QVERIFY(!d.isModified());
    ThemeColours edited = BuiltInThemes::colours(VySmart);
    edited[0] = Edit;
    QCOMPARE(fileBytes(path(QStringLiteral("Deep: 30m.thm"))), themeLine("Deep: 30m", edited));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Deep_ 30m.thm"))));

    // Discarding edits reads that same file back.
    d.applyColour(d.currentTheme(), 0, QColor(0, 0, 16));
    QVERIFY(d.isModified());
    ModalResponder responder;
    responder.when(QStringLiteral("QMessageBox")).clickButton(QStringLiteral("Discard"));
    themeList(d)->setCurrentRow(listedNames(d).indexOf(QStringLiteral("zulu")));
    verifyAnswered(responder);
    QCOMPARE(d.themeColour(d.themes().themeIndexByName(QStringLiteral("Deep: 30m")), 0), Edit);
}

void TestThemeFileDialogs::deletePicksTheNextTheme_data()
{
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("next");

    // Valid names in case-sensitive order: Alpha, Vy Candy, ..., Vy Smart, zulu.
    QTest::newRow("the next name") << "Alpha"
                                   << "alpha.thm"
                                   << "Vy Candy";
    QTest::newRow("the last name: the one before") << "zulu"
                                                   << "b.THM"
                                                   << "Vy Smart";
    QTest::newRow("an invalid theme: the first name") << "Dark"
                                                      << "dark.thm"
                                                      << "Alpha";
}

void TestThemeFileDialogs::deletePicksTheNextTheme()
{
    QFETCH(QString, deleted);
    QFETCH(QString, file);
    QFETCH(QString, next);
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    QVERIFY(d.selectThemeByName(deleted));
    QVERIFY(button(d, "deleteBtn")->isEnabled());
    button(d, "deleteBtn")->click();

    QVERIFY(!QFile::exists(path(file)));
    QVERIFY(!listedNames(d).contains(deleted));
    QCOMPARE(currentName(d), next);
    QCOMPARE(themeList(d)->currentItem()->text(), next);
}

void TestThemeFileDialogs::deleteThatFails_data()
{
    QTest::addColumn<bool>("fileStays");
    QTest::addColumn<QString>("current");
    // A file removed meanwhile is as good as deleted: the next theme, nothing to say.
    QTest::newRow("file gone already") << false << "Vy Candy";
    // A file that cannot be removed is reported, and its theme stays with its edits.
    QTest::newRow("file cannot be removed") << true << "Alpha";
}

void TestThemeFileDialogs::deleteThatFails()
{
    QFETCH(bool, fileStays);
    QFETCH(QString, current);
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    QVERIFY(d.selectThemeByName(QStringLiteral("Alpha")));
    editBackground(d);
    // Gone, or in its place a folder with something in it, which no user can remove as a file.
    QVERIFY(QFile::remove(path(QStringLiteral("alpha.thm"))));
    if (fileStays) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("alpha.thm")));
        QVERIFY(writeTestFile(QDir(path(QStringLiteral("alpha.thm"))), QStringLiteral("x"), "x"));
    }

    ModalResponder responder;
    if (fileStays)
        responder.when(QStringLiteral("QMessageBox")).clickButton(QStringLiteral("OK"));
    button(d, "deleteBtn")->click();
    verifyAnswered(responder);

    QCOMPARE(responder.seen().size(), fileStays ? 1 : 0);
    if (fileStays) {
        const QString said = responder.seen().first().labels.join(' ');
        QVERIFY2(said.contains(QLatin1String("The theme has not been deleted.")), qPrintable(said));
        QVERIFY(d.isModified());
        QCOMPARE(d.themeColour(d.currentTheme(), 0), Edit);
        QVERIFY(listedNames(d).contains(QStringLiteral("Alpha")));
    }
    QCOMPARE(currentName(d), current);
}

void TestThemeFileDialogs::folderButton()
{
    QTemporaryDir other;
    QVERIFY(other.isValid());
    QVERIFY(writeTestFile(QDir(other.path()), QStringLiteral("x.thm"),
                          themeLine("Elsewhere", BuiltInThemes::colours(VyCandy))));
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    QVERIFY(d.selectThemeByName(QStringLiteral("zulu")));

    // A cancelled choice keeps the folder and makes the default theme current.
    ModalResponder cancel;
    answerFileDialog(cancel, QString());
    button(d, "directoryBtn")->click();
    verifyAnswered(cancel);
    QCOMPARE(d.themeDirectory(), m_dir->path());
    QCOMPARE(currentName(d), QStringLiteral("Vy Smart"));

    ModalResponder choose;
    answerFileDialog(choose, other.path());
    button(d, "directoryBtn")->click();
    verifyAnswered(choose);
    QCOMPARE(d.themeDirectory(), other.path());
    QCOMPARE(button(d, "directoryBtn")->text(), other.path());
    QVERIFY(listedNames(d).contains(QStringLiteral("Elsewhere")));
    QVERIFY(!listedNames(d).contains(QStringLiteral("Alpha")));
    QCOMPARE(currentName(d), QStringLiteral("Vy Smart"));

    // The folder is remembered for the next designer.
    m_designer.reset();
    QCOMPARE(QSettings().value(ThemeDesigner::SettingsThemeDirectoryKey).toString(), other.path());
}

void TestThemeFileDialogs::deviceSlotSavedAsFile()
{
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    // Slot 1 holds Vy Candy; slot 2 colours that no stored theme has.
    ThemeColours unknown = BuiltInThemes::colours(VyCandy);
    unknown[0] = QColor(8, 16, 24);
    d.getCustomColorsResult(displayBlock(BuiltInThemes::colours(VyCandy), unknown));
    QVERIFY(button(d, "saveAs1Btn")->isHidden());
    QVERIFY(!button(d, "saveAs2Btn")->isHidden());
    QCOMPARE(slotList(d, 1)->currentText(), QStringLiteral("Vy Candy"));
    QCOMPARE(slotList(d, 2)->currentText(), QStringLiteral("Undefined"));
    QCOMPARE(slotList(d, 2)->count(), 1);

    ModalResponder responder;
    answerFileDialog(responder, path(QStringLiteral("FromDisplay.thm")));
    button(d, "saveAs2Btn")->click();
    verifyAnswered(responder);

    // The file holds the colours as the display gives them back.
    ThemeColours asRead;
    for (int region = 0; region < RegionCount; ++region)
        asRead[region]
            = DeviceColours::deviceToColour(DeviceColours::colourToDevice(unknown[region]));
    QCOMPARE(fileBytes(path(QStringLiteral("FromDisplay.thm"))), themeLine("FromDisplay", asRead));
    QCOMPARE(currentName(d), QStringLiteral("FromDisplay"));
    QVERIFY(listedNames(d).contains(QStringLiteral("FromDisplay")));
    const DeviceSlot &custom2 = d.deviceSlot(2);
    QCOMPARE(d.themes().at(custom2.theme).name, QStringLiteral("FromDisplay"));
    QCOMPARE(custom2.match, custom2.theme);
    QCOMPARE(custom2.choice, custom2.theme);
    QVERIFY(custom2.matched);
    QVERIFY(d.findChild<QCheckBox *>(QStringLiteral("checkBoxCustom2"))->isChecked());
    QVERIFY(slotList(d, 2)->isEnabled());
    QCOMPARE(slotList(d, 2)->currentText(), QStringLiteral("FromDisplay"));
    QVERIFY(button(d, "saveAs2Btn")->isHidden());
}

void TestThemeFileDialogs::slotListsShowWhatTheDisplayHolds()
{
    makeDesigner();
    ThemeDesigner &d = *m_designer;
    // Both slots hold the illegible all-black file theme "Dark", which the lists leave out as
    // a choice but name as what the slot holds.
    d.getCustomColorsResult(displayBlock(allOf(QColor(0, 0, 0)), allOf(QColor(0, 0, 0))));
    QCOMPARE(slotList(d, 1)->currentText(), QStringLiteral("Dark"));
    QVERIFY(d.deviceSlot(1).matched);
    QVERIFY(button(d, "saveAs1Btn")->isHidden());

    // Enabled, the list offers legible themes only, and the slot's choice is what it shows.
    d.findChild<QCheckBox *>(QStringLiteral("checkBoxCustom1"))->setChecked(true);
    QVERIFY(slotList(d, 1)->isEnabled());
    QCOMPARE(slotList(d, 1)->findText(QStringLiteral("Dark")), -1);
    QCOMPARE(d.deviceSlot(1).theme, slotList(d, 1)->currentData().toInt());
    slotList(d, 1)->setCurrentIndex(slotList(d, 1)->findText(QStringLiteral("zulu")));
    QCOMPARE(d.themes().at(d.deviceSlot(1).theme).name, QStringLiteral("zulu"));
}

QTEST_MAIN(TestThemeFileDialogs)
#include "tst_themefiledialogs.moc"
