// Switching the main window's language: with the small German translation built beside this test
// (translations/vylumivane_de.qm, and no toolkit file), the menus, actions, tool-bar tips and the
// form's texts change; the dive-information choices of a shown log are kept without a change
// signal or a modified mark; asking for the language in use changes nothing; English comes back;
// a language without a file stays English; and a stored language is used from the start.

#include "app/logdocument.h"
#include "app/mainwindow.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

namespace {

// Settings key holding the chosen language; storedLanguage writes it before building a window, and
// init clears all settings so no row inherits another row's language.
const char LanguageKey[] = "Settings/Language";
// A marker no translation produces, to see whether a text was rewritten.
const QString Untouched = QStringLiteral("untouched by hand");

// The fixture folder sits under the test executable's own directory; initTestCase checks that the
// German file is there before any row runs.
QString translationsFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
}

// Joins every item text in list order with '|', so a whole list of choices compares as one string;
// a combo with no items gives an empty string.
QString comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items.join(QLatin1Char('|'));
}

// The short dive fixture, written as text; returns false when the file cannot be written.
bool writeLog(const QString &path)
{
    return DiveLogBuilder::shortDive().writeText(path);
}

// The same log with weather, wind direction, wind speed and sea state codes stored in its dive
// information.
bool writeLogWithConditions(const QString &path, const int (&codes)[4])
{
    // The plain log is written first, then loaded and saved back through the log model, so the
    // codes are stored the way the model stores them; any failing step returns false and fails the
    // caller's QVERIFY.
    if (!writeLog(path))
        return false;
    VyLog log;
    if (log.loadFile(path) != VyLog::LoadOk)
        return false;
    VyLogInformation &info = log.information();
    info.setWeather(codes[0]);
    info.setWindDirection(codes[1]);
    info.setWindSpeed(codes[2]);
    info.setSeaState(codes[3]);
    return log.saveFile(false);
}

} // namespace

// Each _data function supplies the rows for the test slot of the same name; init runs before every
// row.
class tst_MainWindowLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void switchLanguage_data();
    void switchLanguage();
    void keepsDiveInformation_data();
    void keepsDiveInformation();
    void sameLanguageChangesNothing_data();
    void sameLanguageChangesNothing();
    void storedLanguage_data();
    void storedLanguage();

private:
    // One translated text of the window, read back as the user sees it.
    struct TextProbe
    {
        const char *name;
        // A captureless lambda converts to this function pointer, which lets the probe table be
        // written as a plain initializer list.
        QString (*read)(const MainWindow &);
        QString english;
        QString german;
    };
    // Builds a fresh list on each call; wrongTexts calls it once per check.
    static QList<TextProbe> textProbes();
    // Every probe that does not show the expected language, as "name: shown / expected" lines.
    static QStringList wrongTexts(const MainWindow &window, bool german);
};

// Each entry pairs one visible text with its expected English and German forms; where both are
// equal, the text must not change whatever language is loaded.
QList<tst_MainWindowLanguage::TextProbe> tst_MainWindowLanguage::textProbes()
{
    using W = const MainWindow &;
    return {
        {"File menu", [](W w) { return w.m_fileMenu->title(); }, "&File", "&Datei"},
        {"Print menu", [](W w) { return w.m_printMenu->title(); }, "Print", "Drucken"},
        {"Tools menu", [](W w) { return w.m_toolsMenu->title(); }, "Tools", "Werkzeuge"},
        {"View menu", [](W w) { return w.m_viewMenu->title(); }, "View", "Ansicht"},
        {"Help menu", [](W w) { return w.m_helpMenu->title(); }, "Help", "Hilfe"},
        {"open", [](W w) { return w.m_openAct->text(); }, "&Open", "Ö&ffnen"},
        {"open tip", [](W w) { return w.m_openAct->statusTip(); }, "Open an existing file",
         "Eine vorhandene Datei öffnen"},
        {"save", [](W w) { return w.m_saveAct->text(); }, "&Save", "&Speichern"},
        {"save tip", [](W w) { return w.m_saveAct->statusTip(); }, "Save the current file",
         "Die aktuelle Datei speichern"},
        {"print graphic", [](W w) { return w.m_printGraphicAct->text(); }, "Print Graphic",
         "Grafik drucken"},
        {"print graphic tip", [](W w) { return w.m_printGraphicAct->statusTip(); },
         "Print a graphic report", "Einen Grafikbericht drucken"},
        {"exit", [](W w) { return w.m_exitAct->text(); }, "E&xit", "&Beenden"},
        {"exit tip", [](W w) { return w.m_exitAct->statusTip(); }, "Exit the application",
         "Das Programm beenden"},
        {"connect", [](W w) { return w.m_connectAct->text(); }, "Connect", "Verbinden"},
        {"settings", [](W w) { return w.m_settingsAct->text(); }, "&Settings", "&Einstellungen"},
        {"settings tip", [](W w) { return w.m_settingsAct->statusTip(); }, "Open the settings",
         "Die Einstellungen öffnen"},
        {"show details", [](W w) { return w.m_showDetailsAct->text(); }, "Show Details",
         "Details zeigen"},
        {"about tip", [](W w) { return w.m_aboutAct->statusTip(); }, "About Vy LumiVane",
         "Über Vy LumiVane"},
        // An action placed nowhere follows the language too.
        {"verify UDDF", [](W w) { return w.m_verifyUddfAct->text(); }, "Verify UDDF files",
         "UDDF-Dateien prüfen"},
        // A text the translation leaves out stays English.
        {"save PDF", [](W w) { return w.m_savePdfAct->text(); }, "Save PDF", "Save PDF"},
        {"browse button tip", [](W w) { return w.m_browseBtn->statusTip(); },
         "Open an existing file", "Eine vorhandene Datei öffnen"},
        {"connect button tip", [](W w) { return w.m_connectBtn->statusTip(); },
         "Show the Connect tools", "Die Verbindungswerkzeuge zeigen"},
        {"chart options button tip", [](W w) { return w.m_chartOptionsBtn->statusTip(); },
         "Open the chart options", "Die Diagrammoptionen öffnen"},
        {"previous button tip", [](W w) { return w.m_previousBtn->statusTip(); },
         "Go to the previous file", "Zur vorigen Datei gehen"},
        {"next button tip", [](W w) { return w.m_nextBtn->statusTip(); }, "Go to the next file",
         "Zur nächsten Datei gehen"},
        {"weather label", [](W w) { return w.ui->label_8->text(); }, "Weather", "Wetter"},
        {"dive information tab",
         [](W w) {
             // The tab's text is looked up by the page's index, so the probe still reads the right
             // tab if the tabs are reordered.
             return w.ui->tabWidgetMain->tabText(
                 w.ui->tabWidgetMain->indexOf(w.ui->tabDiveInformation));
         },
         "Dive Information", "Tauchgangsdaten"},
        {"weather choices", [](W w) { return comboItems(w.ui->comboBox_Weather); },
         "Clear|Cloudy|Mist / Fog|Rain|Snow", "Klar|Bewölkt|Dunst / Nebel|Regen|Schnee"},
        {"wind direction choices", [](W w) { return comboItems(w.ui->comboBox_WindDirection); },
         "N|NE|E|SE|S|SW|W|NW", "N|NO|O|SO|S|SW|W|NW"},
        {"wind speed choices", [](W w) { return comboItems(w.ui->comboBox_WindSpeed); },
         "Force 0        0 - 1 Knots|Force 1        1 - 3 Knots|Force 2        3 - 6 Knots|"
         "Force 3        6 - 10 Knots|Force 4      10 - 15 Knots|Force 5      15 - 21 Knots|"
         "Force 6      21 - 27 Knots|Force 7      27 - 33 Knots|Force 8      33 - 40 Knots|"
         "Force 9      40 - 47 Knots|Force 10+ 47 Knots+",
         "Stärke 0        0 - 1 Knoten|Stärke 1        1 - 3 Knoten|Stärke 2        3 - 6 Knoten|"
         "Stärke 3        6 - 10 Knoten|Stärke 4      10 - 15 Knoten|Stärke 5      15 - 21 Knoten|"
         "Stärke 6      21 - 27 Knoten|Stärke 7      27 - 33 Knoten|Stärke 8      33 - 40 Knoten|"
         "Stärke 9      40 - 47 Knoten|Stärke 10+ 47 Knoten+"},
        {"sea state choices", [](W w) { return comboItems(w.ui->comboBox_SeaState); },
         "Calm|Smooth|Slight|Moderate|Rough|Very Rough|High",
         "Ruhig|Glatt|Leicht bewegt|Mäßig bewegt|Grob|Sehr grob|Hoch"},
        // A text of the toolkit's own: with no toolkit translation beside the program the key
        // names stay English (the toolkit's German says "Strg").
        {"toolkit key names",
         [](W) { return QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText); },
         "Ctrl+Q", "Ctrl+Q"},
    };
}

// An empty result means every probe matched. For example, with German loaded but English expected,
// the File menu gives the line: File menu: "&Datei", expected "&File".
QStringList tst_MainWindowLanguage::wrongTexts(const MainWindow &window, bool german)
{
    QStringList wrong;
    for (const TextProbe &probe : textProbes()) {
        const QString shown = probe.read(window);
        const QString expected = german ? probe.german : probe.english;
        if (shown != expected)
            wrong << QStringLiteral("%1: \"%2\", expected \"%3\"").arg(probe.name, shown, expected);
    }
    return wrong;
}

void tst_MainWindowLanguage::initTestCase()
{
    // The fixture the build lays beside this test: the program's German file, no toolkit file.
    QVERIFY2(QFileInfo::exists(translationsFolder() + "/vylumivane_de.qm"),
             qPrintable(translationsFolder()));
    // Without a toolkit file, the key-name probe stays "Ctrl+Q" and m_qtTranslator stays empty in
    // every row.
    QVERIFY(!QFileInfo::exists(translationsFolder() + "/qt_de.qm"));
}

void tst_MainWindowLanguage::init()
{
    // Clearing settings also makes each window start with no language, which switchLanguage and
    // storedLanguage both check through m_language.
    QSettings().clear();
}

void tst_MainWindowLanguage::switchLanguage_data()
{
    QTest::addColumn<QString>("from"); // loaded first; empty: the window as built (no language)
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("german");

    // The german column is the language every probe must show at the end of the row.
    QTest::newRow("to German") << QString() << "de" << true;
    // The loader falls back to the shorter name "vylumivane_de".
    QTest::newRow("to German, with a region") << QString() << "de_DE" << true;
    // No "fr" file exists, so the texts stay English while m_language still records "fr".
    QTest::newRow("to a language with no file") << QString() << "fr" << false;
    // Going back must also empty the program's translator, not only rewrite the texts.
    QTest::newRow("German back to en") << "de"
                                       << "en" << false;
    QTest::newRow("German back to no language") << "de" << QString() << false;
    QTest::newRow("German to a language with no file") << "de"
                                                       << "fr" << false;
}

void tst_MainWindowLanguage::switchLanguage()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, german);

    MainWindow window;
    // A freshly built window has no language noted, because init left no stored language.
    QCOMPARE(window.m_language, QString());
    QVERIFY2(wrongTexts(window, false).isEmpty(), qPrintable(wrongTexts(window, false).join('\n')));
    if (!from.isEmpty()) {
        // Loading the first language is checked in full, so the final comparison really measures
        // the switch away from it.
        window.loadLanguage(from, false);
        QVERIFY2(wrongTexts(window, true).isEmpty(),
                 qPrintable(wrongTexts(window, true).join('\n')));
    }

    window.loadLanguage(to, false);
    QCOMPARE(window.m_language, to);
    const QStringList wrong = wrongTexts(window, german);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    // The program's translator holds a file only when German was found; the "de_DE" row counts as
    // German because the loader falls back to vylumivane_de.
    QCOMPARE(window.m_appTranslator.isEmpty(), !german);
    // The toolkit's translator stays out whatever the program's does.
    QVERIFY(window.m_qtTranslator.isEmpty());
}

void tst_MainWindowLanguage::keepsDiveInformation_data()
{
    QTest::addColumn<QStringList>("languages");
    // Weather, wind direction, wind speed and sea state, in the same order as the combos and codes
    // in keepsDiveInformation.
    QTest::addColumn<QStringList>("texts"); // current texts of the four combos afterwards

    const QStringList english = {"Mist / Fog", "SE", "Force 4      10 - 15 Knots", "Very Rough"};
    const QStringList german = {"Dunst / Nebel", "SO", "Stärke 4      10 - 15 Knoten", "Sehr grob"};
    QTest::newRow("to German") << QStringList {"de"} << german;
    QTest::newRow("to German and back") << QStringList {"de", "en"} << english;
}

void tst_MainWindowLanguage::keepsDiveInformation()
{
    QFETCH(QStringList, languages);
    QFETCH(QStringList, texts);

    // Each code is expected to become its combo's current index. Index 2 of the weather list is
    // "Mist / Fog" and index 3 of the wind directions is "SE" ("SO" in German), matching the _data
    // rows.
    const int indexes[] = {2, 3, 4, 5};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dive.ccl"));
    QVERIFY(writeLogWithConditions(path, indexes));
    MainWindow window;
    window.autoOpenFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->log()
                                 && window.m_document->log()->fileName() == path,
                             10000);
    QVERIFY(window.m_document->isValid());

    QComboBox *const combos[] = {window.ui->comboBox_Weather, window.ui->comboBox_WindDirection,
                                 window.ui->comboBox_WindSpeed, window.ui->comboBox_SeaState};
    // The change slots listen to currentIndexChanged; the renamed current item would also
    // announce its new text unless the combo boxes are kept quiet.
    std::vector<std::unique_ptr<QSignalSpy>> indexSpies;
    std::vector<std::unique_ptr<QSignalSpy>> textSpies;
    for (size_t i = 0; i < std::size(combos); ++i) {
        // The stored codes must already show before any language change, so any later difference
        // comes from the switch.
        QCOMPARE(combos[i]->currentIndex(), indexes[i]);
        // The spies are created only after loading, so only signals raised by the language change
        // are counted.
        indexSpies.push_back(
            std::make_unique<QSignalSpy>(combos[i], &QComboBox::currentIndexChanged));
        textSpies.push_back(
            std::make_unique<QSignalSpy>(combos[i], &QComboBox::currentTextChanged));
    }
    QVERIFY(!window.m_document->isModified());
    QVERIFY(!window.m_document->log()->isModified());

    for (const QString &language : languages)
        window.loadLanguage(language, false);

    for (size_t i = 0; i < std::size(combos); ++i) {
        QCOMPARE(combos[i]->currentIndex(), indexes[i]);
        QCOMPARE(combos[i]->currentText(), texts.at(int(i)));
        // Zero signals means retranslating the items did not look like a user's choice to the
        // change slots.
        QCOMPARE(indexSpies[i]->count(), 0);
        QCOMPARE(textSpies[i]->count(), 0);
    }
    // Neither the document nor its log may count as edited, and Save stays disabled, so a language
    // switch never asks the user to save.
    QVERIFY(!window.m_document->isModified());
    QVERIFY(!window.m_document->log()->isModified());
    QVERIFY(!window.isWindowModified());
    QVERIFY(!window.m_saveAct->isEnabled());
}

void tst_MainWindowLanguage::sameLanguageChangesNothing_data()
{
    QTest::addColumn<QString>("first"); // loaded first; empty: the window as built
    QTest::addColumn<QString>("again");
    QTest::addColumn<bool>("initialLoad");
    QTest::addColumn<bool>("untouched");

    // The untouched column tells whether the hand-set texts must survive the second request.
    QTest::newRow("no language, asked again") << QString() << QString() << false << true;
    QTest::newRow("German, asked again") << "de"
                                         << "de" << false << true;
    // A first load applies the language even when it is the one noted.
    QTest::newRow("German, initial load") << "de"
                                          << "de" << true << false;
}

void tst_MainWindowLanguage::sameLanguageChangesNothing()
{
    QFETCH(QString, first);
    QFETCH(QString, again);
    QFETCH(bool, initialLoad);
    QFETCH(bool, untouched);

    MainWindow window;
    if (!first.isEmpty())
        window.loadLanguage(first, false);
    // German is expected at the end only when a first language was loaded; every row that loads
    // one uses "de".
    const bool german = !first.isEmpty();
    // Texts changed by hand show whether the texts are applied again.
    window.m_openAct->setText(Untouched);
    window.m_fileMenu->setTitle(Untouched);
    window.ui->label_8->setText(Untouched);

    // When initialLoad is false and the language equals the noted one, the hand-set marker must
    // stay, proving that nothing was reapplied.
    window.loadLanguage(again, initialLoad);
    QCOMPARE(window.m_language, again);
    if (untouched) {
        QCOMPARE(window.m_openAct->text(), Untouched);
        QCOMPARE(window.m_fileMenu->title(), Untouched);
        QCOMPARE(window.ui->label_8->text(), Untouched);
    } else {
        const QStringList wrong = wrongTexts(window, german);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }
    // Asking again, or loading again, leaves the translator as it was: holding German after "de"
    // and empty with no language.
    QCOMPARE(window.m_appTranslator.isEmpty(), !german);
}

void tst_MainWindowLanguage::storedLanguage_data()
{
    // An invalid QVariant means the key is not written at all, as opposed to the row that stores
    // an empty string.
    QTest::addColumn<QVariant>("stored"); // invalid: no key
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("german");

    QTest::newRow("German stored") << QVariant("de") << "de" << true;
    QTest::newRow("stored language has no file") << QVariant("fr") << "fr" << false;
    // An empty stored string behaves like no key: no language and English texts.
    QTest::newRow("empty language stored") << QVariant("") << QString() << false;
    QTest::newRow("nothing stored") << QVariant() << QString() << false;
}

void tst_MainWindowLanguage::storedLanguage()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, language);
    QFETCH(bool, german);

    // The key must be in place before the window is built, since a stored language is applied from
    // the start.
    if (stored.isValid())
        QSettings().setValue(QLatin1String(LanguageKey), stored);
    MainWindow window;
    QCOMPARE(window.m_language, language);
    const QStringList wrong = wrongTexts(window, german);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    // The program's translator is loaded at construction only when the stored language has a file;
    // the toolkit's stays empty either way.
    QCOMPARE(window.m_appTranslator.isEmpty(), !german);
    QVERIFY(window.m_qtTranslator.isEmpty());
}

VY_WINDOW_TEST_MAIN(tst_MainWindowLanguage)
#include "tst_mainwindow_language.moc"
