// The dive-information page of the main window and the other slots of its form: filling the
// editors from a shown log, exactly one modified notification per real edit and none for showing,
// notes kept as plain text through a save, the editors locked while a load is pending, session
// navigation, the details toggle, the log-book copy and the dock's floating flag.

#include "app/logdocument.h"
#include "app/mainwindow.h"
#include "app/windowsettings.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <functional>

namespace {

using InfoEdit = std::function<void(VyLogInformation &)>;

// A generated log with `surfaceSessions` switch-ons at the surface before one dive, whose dive
// information is then set through a loaded copy of the log and saved.
bool writeLog(const QString &path, const InfoEdit &edit = {}, int surfaceSessions = 0)
{
    // Writes a short dive with the given number of surface sessions before it; without an edit the
    // generated log is used as it is.
    if (!DiveLogBuilder::shortDive(surfaceSessions).writeText(path))
        return false;
    if (!edit)
        return true;
    // The information is set through a loaded log and saved, so the test files hold the dive
    // information just as a saved log stores it; any failing step returns false.
    VyLog log;
    if (log.loadFile(path) != VyLog::LoadOk)
        return false;
    edit(log.information());
    return log.saveFile(false);
}

// Types `text` into `widget` as a keyboard or an input method delivers it: one key event a
// character, carrying the character (both halves of one beyond the first 65536).
void typeText(QWidget *widget, const QString &text)
{
    // Sends one key event per character; a high surrogate followed by another unit is sent with
    // its partner, so U+1F42C goes as one two-unit event and the loop skips its second half.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate at the very end has no partner and is sent alone.
        const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, units),
                            Qt::NoModifier);
        i += units - 1;
    }
}

// The dive information most tests start from; flag 6 and the Other flag are set, and the Other
// text is shown because Other is ticked.
void fullInformation(VyLogInformation &info)
{
    info.setLocation(QStringLiteral("Sound of Mull"));
    info.setDiveSite(QStringLiteral("Hispania"));
    info.setVisibility(QStringLiteral("8 m"));
    info.setPartner(QStringLiteral("Ann"));
    info.setDiveBoat(QStringLiteral("Brendan"));
    info.setDiveNumber(QStringLiteral("412"));
    info.setLatitude(56.5);
    // Gives the label 5° 45' 0.0'' W: 0.75 of a degree is 45 minutes, and the minus sign becomes
    // W.
    info.setLongitude(-5.75);
    info.setWeather(2);
    info.setWindDirection(5);
    info.setWindSpeed(7);
    info.setSeaState(3);
    info.setDiveTypeFlag(6, true);
    info.setDiveTypeFlag(VyLogInformation::DiveTypeOther, true);
    info.setOtherText(QStringLiteral("Survey"));
    info.setNotes(QStringLiteral("Line 1\nLine 2"));
}

// The boxes are listed in flag order, so position n is the box for flag n; the list must follow
// the flag numbering for the loops over all flags to test the right box.
QCheckBox *diveTypeBox(Ui_MainWindow *ui, int flag)
{
    const QList<QCheckBox *> boxes = {
        ui->checkBox_Sea,       ui->checkBox_River,       ui->checkBox_LakeQuarry,
        ui->checkBox_Cave,      ui->checkBox_Reef,        ui->checkBox_Wall,
        ui->checkBox_Wreck,     ui->checkBox_Drift,       ui->checkBox_Shore,
        ui->checkBox_Education, ui->checkBox_Instruction, ui->checkBox_Night,
        ui->checkBox_Search,    ui->checkBox_Recovery,    ui->checkBox_Research,
        ui->checkBox_Photo,     ui->checkBox_SightSeeing, ui->checkBox_Ice,
        ui->checkBox_Other,     ui->checkBox_DPV,
    };
    return boxes.at(flag);
}

} // namespace

class tst_MainWindowDiveInfo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fillShowsTheRecord();
    void showingChangesNothing_data();
    void showingChangesNothing();
    void oneSignalPerEdit_data();
    void oneSignalPerEdit();
    void everyDiveTypeBoxSetsItsFlag();
    void equalEditStoresNothing();
    void notesArePlainText();
    void textsOutsideLatin1();
    void noteKeepsTheWindowSize();
    void noLogStoresNothing();
    void otherEditorFollowsItsBox();
    void latLongLabel();
    void editorsLockedWhileLoadPending();
    void editorsTakeTheirStateWhenShown();
    void sessionNavigation_data();
    void sessionNavigation();
    void detailsToggle();
    void logBookCopy();
    void dockFloatingFlag();
    void picture();

private:
    void openAndWait(MainWindow &window, const QString &path);
    void showOnPage(MainWindow &window, const QString &path);
    QTemporaryDir m_dir;
};

void tst_MainWindowDiveInfo::init()
{
    // Clearing the settings stops saved options such as the details flag or the dock's floating
    // state from passing between tests.
    QSettings().clear();
}

void tst_MainWindowDiveInfo::openAndWait(MainWindow &window, const QString &path)
{
    window.autoOpenFile(path);
    // Waits for this file's log, not just any log, since a previous log can still be shown while
    // the new one is loading; a load can take up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->log()
                                 && window.m_document->log()->fileName() == path,
                             10000);
    QVERIFY(window.m_document->isValid());
}

// Shows the window with the log at `path` on the dive-information page.
void tst_MainWindowDiveInfo::showOnPage(MainWindow &window, const QString &path)
{
    // Showing the window first lets focus and key presses reach the editors and makes visibility
    // checks meaningful.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openAndWait(window, path);
    // The page is chosen once the log is in, so it shows the log's values from the start.
    window.ui->tabWidgetMain->setCurrentWidget(window.ui->tabDiveInformation);
}

void tst_MainWindowDiveInfo::fillShowsTheRecord()
{
    const QString path = m_dir.filePath(QStringLiteral("fill.ccl"));
    QVERIFY(writeLog(path, fullInformation));
    MainWindow window;
    openAndWait(window, path);
    Ui_MainWindow *ui = window.ui.get();
    QCOMPARE(ui->lineEdit_Location->text(), QStringLiteral("Sound of Mull"));
    QCOMPARE(ui->lineEdit_DiveSite->text(), QStringLiteral("Hispania"));
    QCOMPARE(ui->lineEdit_Visibility->text(), QStringLiteral("8 m"));
    QCOMPARE(ui->lineEdit_Partner->text(), QStringLiteral("Ann"));
    QCOMPARE(ui->lineEdit_DiveBoat->text(), QStringLiteral("Brendan"));
    QCOMPARE(ui->lineEdit_DiveNumber->text(), QStringLiteral("412"));
    QCOMPARE(ui->doubleSpinBox_Lat->value(), 56.5);
    QCOMPARE(ui->doubleSpinBox_Lon->value(), -5.75);
    // 56.5 is 56 degrees 30 minutes north; -5.75 is 5 degrees 45 minutes west.
    QCOMPARE(ui->label_LatLong->text(), QStringLiteral("56° 30' 0.0'' N, 5° 45' 0.0'' W"));
    QCOMPARE(ui->comboBox_Weather->currentIndex(), 2);
    QCOMPARE(ui->comboBox_WindDirection->currentIndex(), 5);
    QCOMPARE(ui->comboBox_WindSpeed->currentIndex(), 7);
    QCOMPARE(ui->comboBox_SeaState->currentIndex(), 3);
    for (int flag = 0; flag < VyLogInformation::DiveTypeCount; ++flag) {
        // Only flag 6 and the Other flag are ticked; every other box must be clear.
        const bool expected = flag == 6 || flag == VyLogInformation::DiveTypeOther;
        QVERIFY2(diveTypeBox(ui, flag)->isChecked() == expected, qPrintable(QString::number(flag)));
    }
    QVERIFY(ui->lineEdit_Other->isVisibleTo(ui->tabDiveInformation));
    QCOMPARE(ui->lineEdit_Other->text(), QStringLiteral("Survey"));
    QCOMPARE(ui->textEdit_Notes->toPlainText(), QStringLiteral("Line 1\nLine 2"));
    // Filling the editors from a loaded log marks neither the log nor the window as modified.
    QVERIFY(!window.m_document->log()->isModified());
    QVERIFY(!window.isWindowModified());

    // A failed load shows no log: the editors are emptied.
    const QString broken = m_dir.filePath(QStringLiteral("broken.ccl"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Text that is not a log, so the load fails but still yields a log object carrying this file
    // name.
    file.write("not a log\n");
    file.close();
    window.autoOpenFile(broken);
    // isLoadPending is not waited on here; a log with the broken file's name shows that the failed
    // load has been taken.
    QTRY_VERIFY_WITH_TIMEOUT(
        window.m_document->log() && window.m_document->log()->fileName() == broken, 10000);
    QVERIFY(!window.m_document->isValid());
    // A log that did not load shows nothing: texts empty, numbers zero, combos at the first entry,
    // boxes clear and the Other editor hidden.
    QVERIFY(ui->lineEdit_Location->text().isEmpty());
    QCOMPARE(ui->doubleSpinBox_Lat->value(), 0.0);
    QCOMPARE(ui->comboBox_Weather->currentIndex(), 0);
    QVERIFY(!ui->checkBox_Wreck->isChecked());
    QVERIFY(!ui->lineEdit_Other->isVisibleTo(ui->tabDiveInformation));
    QVERIFY(ui->textEdit_Notes->toPlainText().isEmpty());
}

void tst_MainWindowDiveInfo::showingChangesNothing_data()
{
    // Stored values the editors cannot show as they are.
    QTest::addColumn<double>("latitude");
    QTest::addColumn<int>("weather");
    QTest::addColumn<double>("shownLatitude");
    QTest::addColumn<int>("shownWeather");
    QTest::newRow("in range") << 12.5 << 4 << 12.5 << 4;
    // The latitude editor stops at 90, so 95 is shown as 90 while the record keeps 95.
    QTest::newRow("latitude beyond 90") << 95.0 << 1 << 90.0 << 1;
    QTest::newRow("latitude beyond -90") << -95.0 << 0 << -90.0 << 0;
    // A weather code beyond the list's entries shows no entry, index -1.
    QTest::newRow("weather code past the list") << 10.0 << 9 << 10.0 << -1;
}

void tst_MainWindowDiveInfo::showingChangesNothing()
{
    QFETCH(double, latitude);
    QFETCH(int, weather);
    QFETCH(double, shownLatitude);
    QFETCH(int, shownWeather);
    const QString path = m_dir.filePath(QStringLiteral("show.ccl"));
    QVERIFY(writeLog(path, [&](VyLogInformation &info) {
        info.setLatitude(latitude);
        info.setWeather(weather);
    }));
    VyLog onDisk;
    QCOMPARE(onDisk.loadFile(path), int(VyLog::LoadOk));
    // The saved file keeps the out-of-range value to within a thousandth, so the record starts
    // with the value the editors cannot show.
    QVERIFY(qAbs(onDisk.information().latitude() - latitude) < 1e-3);

    MainWindow window;
    openAndWait(window, path);
    QCOMPARE(window.ui->comboBox_Weather->currentIndex(), shownWeather);
    QCOMPARE(window.ui->doubleSpinBox_Lat->value(), shownLatitude);
    // Showing is not editing: the record keeps what the file holds and nothing asks to save.
    QVERIFY(!window.m_document->log()->isModified());
    QVERIFY(!window.m_document->isModified());
    // The record still equals what the file holds even though the editors show a clamped or empty
    // value.
    QCOMPARE(window.m_document->log()->information().weather(), onDisk.information().weather());
    QCOMPARE(window.m_document->log()->information().latitude(), onDisk.information().latitude());
    // Created before closing so that any save question would be seen; none may appear.
    ModalResponder responder; // no prompt may appear
    QVERIFY(window.close(true));
    QVERIFY(responder.seen().isEmpty());
}

void tst_MainWindowDiveInfo::oneSignalPerEdit_data()
{
    // The editor's object name and, as text, what its field must hold after the one edit.
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("field");
    // Each row makes one edit through the editor as a user would and names the field it must
    // reach.
    QTest::newRow("location") << "lineEdit_Location"
                              << "Sound of Mullx";
    QTest::newRow("dive site") << "lineEdit_DiveSite"
                               << "Hispaniax";
    QTest::newRow("visibility") << "lineEdit_Visibility"
                                << "8 mx";
    QTest::newRow("partner") << "lineEdit_Partner"
                             << "Annx";
    QTest::newRow("boat") << "lineEdit_DiveBoat"
                          << "Brendanx";
    QTest::newRow("dive number") << "lineEdit_DiveNumber"
                                 << "412x";
    QTest::newRow("other text") << "lineEdit_Other"
                                << "Surveyx";
    QTest::newRow("notes") << "textEdit_Notes"
                           << "Line 1\nLine 2x";
    // Spin boxes and combos are set to this value; the field reads back in the same text form,
    // e.g. -10 or 4.
    QTest::newRow("latitude") << "doubleSpinBox_Lat"
                              << "-10";
    QTest::newRow("longitude") << "doubleSpinBox_Lon"
                               << "20.25";
    QTest::newRow("weather") << "comboBox_Weather"
                             << "4";
    QTest::newRow("wind direction") << "comboBox_WindDirection"
                                    << "0";
    QTest::newRow("wind speed") << "comboBox_WindSpeed"
                                << "10";
    QTest::newRow("sea state") << "comboBox_SeaState"
                               << "6";
    // A click on the Cave box sets flag 3, which the map below turns into the text 3.
    QTest::newRow("dive type") << "checkBox_Cave"
                               << "3";
}

void tst_MainWindowDiveInfo::oneSignalPerEdit()
{
    QFETCH(QString, editor);
    QFETCH(QString, field);
    const QString path = m_dir.filePath(QStringLiteral("edit.ccl"));
    QVERIFY(writeLog(path, fullInformation));
    MainWindow window;
    // The window must be shown for focus and typed keys to reach the editor.
    showOnPage(window, path);
    // The spy is made after the log is loaded and shown, so filling the editors is not counted.
    QSignalSpy modified(window.m_document->log().data(), &VyLog::sendModified);

    QWidget *widget = window.findChild<QWidget *>(editor);
    QVERIFY(widget);
    // A reference to the live record, read after the edit below.
    const VyLogInformation &info = window.m_document->log()->information();
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        edit->setFocus();
        // Moves the cursor to the end without selecting, so the typed x is appended instead of
        // replacing the text.
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_X);
    } else if (auto *notes = qobject_cast<QTextEdit *>(widget)) {
        notes->setFocus();
        notes->moveCursor(QTextCursor::End);
        QTest::keyClick(notes, Qt::Key_X);
    } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(widget)) {
        spin->setValue(field.toDouble());
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        combo->setCurrentIndex(field.toInt());
    } else if (auto *box = qobject_cast<QCheckBox *>(widget)) {
        // The click lands 4 pixels from the left at half height, on the box's indicator, as a user
        // clicks it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }

    // Exactly one modified notification, carrying true, for one edit; the window's modified mark
    // and the save action follow it.
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.first().first().toBool(), true);
    QVERIFY(window.m_document->log()->isModified());
    QVERIFY(window.isWindowModified());
    QVERIFY(window.m_saveAct->isEnabled());

    // Each editor's field in the same text form the data rows use; the Cave entry is 3 only when
    // flag 3 is set, so an unticked flag fails the compare.
    const QMap<QString, QString> stored = {
        {"lineEdit_Location", info.location()},
        {"lineEdit_DiveSite", info.diveSite()},
        {"lineEdit_Visibility", info.visibility()},
        {"lineEdit_Partner", info.partner()},
        {"lineEdit_DiveBoat", info.diveBoat()},
        {"lineEdit_DiveNumber", info.diveNumber()},
        {"lineEdit_Other", info.otherText()},
        {"textEdit_Notes", info.notes()},
        {"doubleSpinBox_Lat", QString::number(info.latitude())},
        {"doubleSpinBox_Lon", QString::number(info.longitude())},
        {"comboBox_Weather", QString::number(info.weather())},
        {"comboBox_WindDirection", QString::number(info.windDirection())},
        {"comboBox_WindSpeed", QString::number(info.windSpeed())},
        {"comboBox_SeaState", QString::number(info.seaState())},
        {"checkBox_Cave", info.diveTypeFlag(3) ? QStringLiteral("3") : QString()},
    };
    QCOMPARE(stored.value(editor), field);
}

void tst_MainWindowDiveInfo::everyDiveTypeBoxSetsItsFlag()
{
    const QString path = m_dir.filePath(QStringLiteral("flags.ccl"));
    QVERIFY(writeLog(path));
    MainWindow window;
    openAndWait(window, path);
    const VyLogInformation &info = window.m_document->log()->information();
    // Each click ticks the next box, so after box n flags 0 to n are set and the rest clear, e.g.
    // after box 2 flags 0, 1 and 2 only; each click gives exactly one notification.
    for (int flag = 0; flag < VyLogInformation::DiveTypeCount; ++flag) {
        QSignalSpy modified(window.m_document->log().data(), &VyLog::sendModified);
        diveTypeBox(window.ui.get(), flag)->click();
        QCOMPARE(modified.count(), 1);
        for (int other = 0; other < VyLogInformation::DiveTypeCount; ++other)
            QVERIFY2(info.diveTypeFlag(other) == (other <= flag),
                     qPrintable(QStringLiteral("box %1, flag %2").arg(flag).arg(other)));
    }
    // A second click on box 5 clears flag 5, so the mapping also works from ticked to clear.
    diveTypeBox(window.ui.get(), 5)->click();
    QVERIFY(!info.diveTypeFlag(5));
}

void tst_MainWindowDiveInfo::equalEditStoresNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("equal.ccl"));
    QVERIFY(writeLog(path, fullInformation));
    MainWindow window;
    openAndWait(window, path);
    QSignalSpy modified(window.m_document->log().data(), &VyLog::sendModified);
    // An edit that ends where it began (typed and then undone) stores nothing.
    emit window.ui->lineEdit_Location->textEdited(QStringLiteral("Sound of Mull"));
    emit window.ui->lineEdit_Other->textEdited(QStringLiteral("Survey"));
    window.ui->doubleSpinBox_Lat->setValue(56.5000004); // shown rounded: no change at all
    emit window.ui->doubleSpinBox_Lon->valueChanged(-5.7500004); // within a millionth
    QCOMPARE(modified.count(), 0);
    QVERIFY(!window.m_document->log()->isModified());
}

void tst_MainWindowDiveInfo::notesArePlainText()
{
    // Markup-like text and entities that a rich-text editor would interpret must come back as
    // typed.
    const QString notes = QStringLiteral("<b>Wreck</b> & \"reef\"\n<i>not italic</i> &amp; 5 < 6");
    const QString path = m_dir.filePath(QStringLiteral("notes.ccl"));
    QVERIFY(writeLog(path, [&](VyLogInformation &info) { info.setNotes(notes); }));
    {
        MainWindow window;
        openAndWait(window, path);
        QCOMPARE(window.ui->textEdit_Notes->toPlainText(), notes);
        QVERIFY(!window.m_document->log()->isModified());
        // Typing at the end keeps every character before it.
        window.ui->textEdit_Notes->moveCursor(QTextCursor::End);
        // Inserted at the end as plain text; the record holds the notes with every earlier
        // character unchanged.
        window.ui->textEdit_Notes->insertPlainText(QStringLiteral(" <br>"));
        QCOMPARE(window.m_document->log()->information().notes(), notes + QStringLiteral(" <br>"));
        // Saves the shown log itself, so the file holds exactly the record the editors changed.
        QVERIFY(window.m_document->log()->saveFile(false));
    }
    VyLog reloaded;
    QCOMPARE(reloaded.loadFile(path), int(VyLog::LoadOk));
    QCOMPARE(reloaded.information().notes(), notes + QStringLiteral(" <br>"));
}

// Typed characters that a log cannot keep as typed: the page says, before the log is saved,
// field by field, which are stored in their plain form and which cannot be stored; the saved log
// reads back with exactly that, never with a control character in their place.
void tst_MainWindowDiveInfo::textsOutsideLatin1()
{
    const QString path = m_dir.filePath(QStringLiteral("typography.ccl"));
    QVERIFY(writeLog(path, fullInformation));
    MainWindow window;
    showOnPage(window, path);
    QWidget *page = window.ui->tabDiveInformation;
    auto *note = page->findChild<QLabel *>(QStringLiteral("label_TextNote"));
    QVERIFY(note);
    // The note is hidden while every text can be kept as typed.
    QVERIFY(!note->isVisibleTo(page));

    // Ctrl+A selects the whole text first, so the typed text replaces what the editor held.
    const auto typeInto = [](QWidget *edit, const QString &text) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        typeText(edit, text);
    };
    // The en dash and curly quotes have plain forms, saved as - and a straight double quote.
    typeInto(window.ui->lineEdit_DiveSite, QStringLiteral("Wreck \u2013 \u201CThistle\u201D"));
    typeInto(window.ui->lineEdit_Location, QStringLiteral("Île d\u2019Yeu\u2026"));
    // Both accented letters are Western European, so the Partner line of the note names only the
    // bell character inserted below.
    typeInto(window.ui->lineEdit_Partner, QStringLiteral("Zoë Müller"));
    typeInto(window.ui->lineEdit_Visibility, QStringLiteral("\u2248 8 m"));
    typeInto(window.ui->textEdit_Notes, QStringLiteral("Cost 5 \u20AC, wreck \u6C88 \U0001F42C"));
    // Control characters, as a paste brings them: each is one the log cannot keep. A tab and a
    // line break are kept as typed.
    window.ui->lineEdit_Partner->insert(QStringLiteral("\u0007"));
    // The tab and the line break are kept; U+0001 and U+001B are named in the note and saved as ?.
    window.ui->textEdit_Notes->insertPlainText(QStringLiteral("\u0001\tleft\nright\u001B"));
    // The editor still shows the typed text; the note only tells what the save will store.
    QCOMPARE(window.ui->lineEdit_DiveSite->text(),
             QStringLiteral("Wreck \u2013 \u201CThistle\u201D"));

    QVERIFY(note->isVisibleTo(page));
    QCOMPARE(
        note->text(),
        QStringLiteral("The log keeps only Western European letters and signs. When it is "
                       "saved:\n"
                       "Location: \u2019 (U+2019) is saved as \u201C'\u201D; \u2026 (U+2026) "
                       "is saved as \u201C...\u201D\n"
                       "Dive Site: \u2013 (U+2013) is saved as \u201C-\u201D; \u201C (U+201C) "
                       "is saved as \u201C\"\u201D; \u201D (U+201D) is saved as "
                       "\u201C\"\u201D\n"
                       "Visibility: \u2248 (U+2248) cannot be stored and is saved as "
                       "\u201C?\u201D\n"
                       "Partner: U+0007 cannot be stored and is saved as \u201C?\u201D\n"
                       "Notes: \u20AC (U+20AC), \u6C88 (U+6C88), \U0001F42C (U+1F42C), U+0001, "
                       "U+001B cannot be stored and are saved as \u201C?\u201D"));
    QVERIFY(window.isWindowModified());

    window.m_saveAct->trigger();
    // Saving clears the modified mark.
    QVERIFY(!window.isWindowModified());
    VyLog saved;
    QCOMPARE(saved.loadFile(path), int(VyLog::LoadOk));
    const VyLogInformation &info = saved.information();
    QCOMPARE(info.diveSite(), QStringLiteral("Wreck - \"Thistle\""));
    QCOMPARE(info.location(), QStringLiteral("Île d'Yeu..."));
    QCOMPARE(info.partner(), QStringLiteral("Zoë Müller?"));
    QCOMPARE(info.visibility(), QStringLiteral("? 8 m"));
    QCOMPARE(info.notes(), QStringLiteral("Cost 5 ?, wreck ? ??\tleft\nright?"));
    for (const QString &text :
         {info.diveSite(), info.location(), info.partner(), info.visibility(), info.notes()}) {
        for (const QChar c : text)
            QVERIFY2(c.unicode() >= 0x20 || c == u'\t' || c == u'\n', qPrintable(text));
    }

    // A text in another script: the note names the first few characters the log cannot keep
    // and counts the others, and stays a few lines long.
    typeInto(window.ui->textEdit_Notes,
             QStringLiteral("\u039D\u03B1\u03C5\u03AC\u03B3\u03B9\u03BF \u2013 \u03BB\u03B9\u03BC"
                            "\u03AC\u03BD\u03B9 \u03A0\u03B5\u03B9\u03C1\u03B1\u03B9\u03CE\u03C2"));
    QCOMPARE(
        note->text().split(u'\n').last(),
        QStringLiteral("Notes: \u2013 (U+2013) is saved as \u201C-\u201D; \u039D (U+039D), "
                       "\u03B1 (U+03B1), \u03C5 (U+03C5), \u03AC (U+03AC), \u03B3 (U+03B3), "
                       "\u03B9 (U+03B9), \u03BF (U+03BF), \u03BB (U+03BB), \u03BC (U+03BC), "
                       "\u03BD (U+03BD), \u03A0 (U+03A0), \u03B5 (U+03B5) and 3 more cannot be "
                       "stored and are saved as \u201C?\u201D"));

    // Texts the log keeps as typed need no note.
    typeInto(window.ui->lineEdit_DiveSite, QStringLiteral("Thistle"));
    typeInto(window.ui->lineEdit_Location, QStringLiteral("Yeu"));
    typeInto(window.ui->lineEdit_Partner, QStringLiteral("Zoë Müller"));
    typeInto(window.ui->lineEdit_Visibility, QStringLiteral("8 m"));
    typeInto(window.ui->textEdit_Notes, QStringLiteral("Cost 5 EUR"));
    QVERIFY(!note->isVisibleTo(page));
    QVERIFY(note->text().isEmpty());
}

// The note takes its room from the page, not from the screen: the window keeps its size while a
// long note shows and after it goes, and the note is shown whole.
void tst_MainWindowDiveInfo::noteKeepsTheWindowSize()
{
    const QString path = m_dir.filePath(QStringLiteral("notesize.ccl"));
    QVERIFY(writeLog(path, fullInformation));
    MainWindow window;
    showOnPage(window, path);
    // Five rounds of flushing layout requests and handling events let layouts settle, so window
    // sizes are compared only after every pending resize has run.
    const auto settle = [] {
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    };
    settle();
    // The size once the log is shown and settled, before any note exists.
    const QSize before = window.size();
    auto *note
        = window.ui->tabDiveInformation->findChild<QLabel *>(QStringLiteral("label_TextNote"));
    QVERIFY(note);

    // A note of six lines, the last one wrapped.
    window.ui->lineEdit_Location->setText(QStringLiteral("\u00CEle d\u2019Yeu\u2026"));
    window.ui->lineEdit_DiveSite->setText(QStringLiteral("Wreck \u2013 \u201CThistle\u201D"));
    window.ui->lineEdit_Visibility->setText(QStringLiteral("\u2248 8 m"));
    window.ui->lineEdit_Partner->setText(QStringLiteral("Sam\u0007"));
    window.ui->textEdit_Notes->setPlainText(
        QStringLiteral("\u039D\u03B1\u03C5\u03AC\u03B3\u03B9\u03BF \u2013 \u03BB\u03B9\u03BC"
                       "\u03AC\u03BD\u03B9 \u03A0\u03B5\u03B9\u03C1\u03B1\u03B9\u03CE\u03C2"));
    // The note must be visible and at least as tall as its text needs at its width, i.e. shown
    // whole.
    QTRY_VERIFY(note->isVisible() && note->height() >= note->heightForWidth(note->width()));
    settle();
    QVERIFY(note->height() >= note->heightForWidth(note->width()));
    // The note's room comes from within the page, so the window keeps its size.
    QCOMPARE(window.size(), before);
    // Below the Notes, not over them.
    QVERIFY(
        note->mapTo(&window, QPoint(0, 0)).y()
        >= window.ui->groupBoxNotes->mapTo(&window, QPoint(0, window.ui->groupBoxNotes->height()))
               .y());

    // Plain texts in every field make the note go away; the window must then still have its first
    // size.
    for (QLineEdit *edit : {window.ui->lineEdit_Location, window.ui->lineEdit_DiveSite,
                            window.ui->lineEdit_Visibility, window.ui->lineEdit_Partner})
        edit->setText(QStringLiteral("Reef"));
    window.ui->textEdit_Notes->setPlainText(QStringLiteral("Calm"));
    QTRY_VERIFY(!note->isVisible());
    settle();
    QCOMPARE(window.size(), before);
}

void tst_MainWindowDiveInfo::noLogStoresNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("later.ccl"));
    QVERIFY(writeLog(path, fullInformation));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.ui->tabWidgetMain->setCurrentWidget(window.ui->tabDiveInformation);
    // With no log shown, typing, choosing and ticking change only the editors and nothing marks
    // the window as modified.
    QTest::keyClicks(window.ui->lineEdit_Location, QStringLiteral("typed"));
    window.ui->comboBox_SeaState->setCurrentIndex(5);
    window.ui->checkBox_Ice->click();
    QCOMPARE(window.ui->lineEdit_Location->text(), QStringLiteral("typed"));
    QVERIFY(!window.isWindowModified());
    // Showing a log replaces what was typed.
    openAndWait(window, path);
    QCOMPARE(window.ui->lineEdit_Location->text(), QStringLiteral("Sound of Mull"));
    QCOMPARE(window.ui->comboBox_SeaState->currentIndex(), 3);
    QVERIFY(!window.ui->checkBox_Ice->isChecked());
    QVERIFY(!window.m_document->log()->isModified());
}

void tst_MainWindowDiveInfo::otherEditorFollowsItsBox()
{
    const QString path = m_dir.filePath(QStringLiteral("other.ccl"));
    QVERIFY(writeLog(path, fullInformation));
    MainWindow window;
    QWidget *page = window.ui->tabDiveInformation;
    // With no log shown ticking still offers the editor.
    QVERIFY(!window.ui->lineEdit_Other->isVisibleTo(page));
    window.ui->checkBox_Other->click();
    QVERIFY(window.ui->lineEdit_Other->isVisibleTo(page));
    window.ui->checkBox_Other->click();
    QVERIFY(!window.ui->lineEdit_Other->isVisibleTo(page));

    openAndWait(window, path);
    // Unticking clears only the Other flag; the editor is hidden but its text and the stored Other
    // text stay.
    window.ui->checkBox_Other->click(); // untick: hidden, texts kept
    QVERIFY(!window.ui->lineEdit_Other->isVisibleTo(page));
    QCOMPARE(window.ui->lineEdit_Other->text(), QStringLiteral("Survey"));
    const VyLogInformation &info = window.m_document->log()->information();
    QVERIFY(!info.diveTypeFlag(VyLogInformation::DiveTypeOther));
    QCOMPARE(info.otherText(), QStringLiteral("Survey"));
}

void tst_MainWindowDiveInfo::latLongLabel()
{
    MainWindow window;
    // 12.5 is 12 degrees 30 minutes north and -3.25 is 3 degrees 15 minutes west.
    window.ui->doubleSpinBox_Lat->setValue(12.5);
    window.ui->doubleSpinBox_Lon->setValue(-3.25);
    QCOMPARE(window.ui->label_LatLong->text(), QStringLiteral("12° 30' 0.0'' N, 3° 15' 0.0'' W"));
    // Zero is shown as north and east.
    window.ui->doubleSpinBox_Lat->setValue(0);
    window.ui->doubleSpinBox_Lon->setValue(0);
    QCOMPARE(window.ui->label_LatLong->text(), QStringLiteral("0° 0' 0.0'' N, 0° 0' 0.0'' E"));
}

void tst_MainWindowDiveInfo::editorsLockedWhileLoadPending()
{
    // Two logs in one folder with names that differ only after the common prefix, so that the next
    // log after a is b.
    const QString a = m_dir.filePath(QStringLiteral("11A000001_a.ccl"));
    const QString b = m_dir.filePath(QStringLiteral("11A000001_b.ccl"));
    QVERIFY(writeLog(a, fullInformation));
    QVERIFY(writeLog(b));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.ui->tabWidgetMain->setCurrentWidget(window.ui->tabDiveInformation);
    openAndWait(window, a);
    // Held so that A's record can still be checked after B replaces it in the document.
    const QSharedPointer<VyLog> first = window.m_document->log();

    // Next asks nothing (A is unmodified) and requests B. Until B's result is taken, A is still
    // shown but takes no edit that could slip past the save prompt.
    window.goToNext();
    QCOMPARE(window.m_document->requestedFile(), b);
    // While B is requested and not yet taken, the text editors are read-only and the combos and
    // boxes disabled.
    QVERIFY(window.ui->lineEdit_Location->isReadOnly());
    QVERIFY(window.ui->textEdit_Notes->isReadOnly());
    QVERIFY(window.ui->doubleSpinBox_Lat->isReadOnly());
    QVERIFY(!window.ui->comboBox_Weather->isEnabled());
    QVERIFY(!window.ui->checkBox_Sea->isEnabled());
    window.ui->lineEdit_Location->setFocus();
    // Typed keys while locked must not reach A's record or mark it modified, since the save prompt
    // for A has already been passed.
    QTest::keyClicks(window.ui->lineEdit_Location, QStringLiteral("lost"));
    QTest::keyClicks(window.ui->textEdit_Notes, QStringLiteral("lost"));
    QCOMPARE(first->information().location(), QStringLiteral("Sound of Mull"));
    QVERIFY(!first->isModified());

    QTRY_VERIFY_WITH_TIMEOUT(window.m_document->log() && window.m_document->log()->fileName() == b,
                             10000);
    // Once B is shown the editors are open again and nothing is marked as modified.
    QVERIFY(!window.ui->lineEdit_Location->isReadOnly());
    QVERIFY(!window.ui->textEdit_Notes->isReadOnly());
    QVERIFY(window.ui->comboBox_Weather->isEnabled());
    QVERIFY(window.ui->checkBox_Sea->isEnabled());
    QVERIFY(!first->isModified());
    QVERIFY(!window.isWindowModified());
}

// With the chart in front the editors keep their state while logs load; the page takes the
// state of the moment when it is shown: locked while a load is pending, open once the log is in.
void tst_MainWindowDiveInfo::editorsTakeTheirStateWhenShown()
{
    const QString a = m_dir.filePath(QStringLiteral("11A000002_a.ccl"));
    const QString b = m_dir.filePath(QStringLiteral("11A000002_b.ccl"));
    QVERIFY(writeLog(a, fullInformation));
    QVERIFY(writeLog(b));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The chart page is in front while loading, so the information page is hidden when the load
    // state changes.
    window.ui->tabWidgetMain->setCurrentWidget(window.ui->tabDiveProfile);
    openAndWait(window, a);
    const auto editable = [&window] {
        return !window.ui->lineEdit_Location->isReadOnly()
            && !window.ui->textEdit_Notes->isReadOnly()
            && !window.ui->doubleSpinBox_Lat->isReadOnly()
            && window.ui->comboBox_Weather->isEnabled() && window.ui->checkBox_Sea->isEnabled();
    };
    const auto locked = [&window] {
        return window.ui->lineEdit_Location->isReadOnly() && window.ui->textEdit_Notes->isReadOnly()
            && window.ui->doubleSpinBox_Lat->isReadOnly()
            && !window.ui->comboBox_Weather->isEnabled() && !window.ui->checkBox_Sea->isEnabled();
    };
    window.ui->tabWidgetMain->setCurrentWidget(window.ui->tabDiveInformation);
    QVERIFY(editable());

    window.ui->tabWidgetMain->setCurrentWidget(window.ui->tabDiveProfile);
    window.goToNext();
    QCOMPARE(window.m_document->requestedFile(), b);
    // Shown while B is still pending, the page takes the locked state of that moment.
    window.ui->tabWidgetMain->setCurrentWidget(window.ui->tabDiveInformation);
    QVERIFY(locked());
    QTest::keyClicks(window.ui->lineEdit_Location, QStringLiteral("lost"));
    QTRY_VERIFY_WITH_TIMEOUT(window.m_document->log() && window.m_document->log()->fileName() == b,
                             10000);
    QVERIFY(editable());

    // Locked while hidden, then the load ends before the page is shown again.
    window.ui->tabWidgetMain->setCurrentWidget(window.ui->tabDiveProfile);
    // The load of A can finish while the page is hidden; on showing it, the editors must be open
    // and filled with A's values.
    window.goToPrevious();
    QCOMPARE(window.m_document->requestedFile(), a);
    QTRY_VERIFY_WITH_TIMEOUT(window.m_document->log() && window.m_document->log()->fileName() == a,
                             10000);
    window.ui->tabWidgetMain->setCurrentWidget(window.ui->tabDiveInformation);
    QVERIFY(editable());
    QCOMPARE(window.ui->lineEdit_Location->text(), QStringLiteral("Sound of Mull"));
}

void tst_MainWindowDiveInfo::sessionNavigation_data()
{
    // The log has three sessions: two switch-ons at the surface, then the dive, which is the
    // default session. -1 means the button does nothing.
    QTest::addColumn<int>("sessions");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");
    // Rows give the session count, the session made current first, the button clicked and the
    // session expected after it.
    QTest::newRow("first from last") << 3 << 2 << "sessionGotoFirstBtn" << 0;
    QTest::newRow("first on first") << 3 << 0 << "sessionGotoFirstBtn" << -1;
    QTest::newRow("previous") << 3 << 2 << "sessionGotoPreviousBtn" << 1;
    QTest::newRow("previous on first") << 3 << 0 << "sessionGotoPreviousBtn" << -1;
    QTest::newRow("home") << 3 << 0 << "sessionGotoHomeBtn" << 2;
    QTest::newRow("home on default") << 3 << 2 << "sessionGotoHomeBtn" << -1;
    QTest::newRow("next") << 3 << 0 << "sessionGotoNextBtn" << 1;
    QTest::newRow("next on last") << 3 << 2 << "sessionGotoNextBtn" << -1;
    QTest::newRow("last") << 3 << 1 << "sessionGotoLastBtn" << 2;
    QTest::newRow("last on last") << 3 << 2 << "sessionGotoLastBtn" << -1;
    // With a single session every button does nothing.
    for (const char *button : {"sessionGotoFirstBtn", "sessionGotoPreviousBtn",
                               "sessionGotoHomeBtn", "sessionGotoNextBtn", "sessionGotoLastBtn"})
        QTest::newRow(qPrintable(QStringLiteral("single session, %1").arg(button)))
            << 1 << 0 << button << -1;
}

void tst_MainWindowDiveInfo::sessionNavigation()
{
    QFETCH(int, sessions);
    QFETCH(int, current);
    QFETCH(QString, button);
    QFETCH(int, expected);
    const QString path = m_dir.filePath(QStringLiteral("sessions.ccl"));
    // sessions - 1 surface sessions plus the dive give the session count, the dive being the last
    // and default session.
    QVERIFY(writeLog(path, fullInformation, sessions - 1));
    MainWindow window;
    openAndWait(window, path);
    VyLog &log = *window.m_document->log();
    QCOMPARE(log.sessionCount(), sessions);
    QCOMPARE(log.defaultSessionIndex(), sessions - 1);
    // Set directly on the log so that no view is refreshed before the click.
    log.setCurrentSession(current);
    // A marker that survives only when the click refreshes nothing; a real move refills the
    // editors from the log.
    window.ui->lineEdit_Location->setText(QStringLiteral("stale"));

    window.findChild<QAbstractButton *>(button)->click();
    QCOMPARE(log.currentSessionIndex(), expected == -1 ? current : expected);
    // A move refreshes the views; the dive information belongs to the log, so it stays.
    QCOMPARE(window.ui->lineEdit_Location->text(),
             expected == -1 ? QStringLiteral("stale") : QStringLiteral("Sound of Mull"));
    // Moving between sessions does not modify the log.
    QVERIFY(!log.isModified());
}

void tst_MainWindowDiveInfo::detailsToggle()
{
    MainWindow window;
    Ui_MainWindow *ui = window.ui.get();
    const bool initial = window.m_options->showProfileDetails;
    for (int i = 1; i <= 2; ++i) {
        ui->showHideDetailsBtn->click();
        // Each click flips the flag: the first click gives the opposite of the start value, the
        // second brings it back.
        const bool shown = (i % 2 == 0) == initial;
        QCOMPARE(window.m_options->showProfileDetails, shown);
        QCOMPARE(window.m_showDetailsAct->isChecked(), shown);
        QCOMPARE(ui->detailsArea->isVisibleTo(&window), shown);
        QCOMPARE(ui->showHideDetailsLabel->text(),
                 shown ? QStringLiteral("Hide Details") : QStringLiteral("Show Details"));
        // The button shows the down arrow while details are shown and the up arrow while hidden,
        // compared as 16-pixel images.
        const QImage icon = ui->showHideDetailsBtn->icon().pixmap(16, 16).toImage();
        const QImage expected = QIcon(shown ? QStringLiteral(":/Images/downarrowsmall.png")
                                            : QStringLiteral(":/Images/uparrowsmall.png"))
                                    .pixmap(16, 16)
                                    .toImage();
        QCOMPARE(icon, expected);
    }
    // The flag is written with the other settings when the window closes.
    ui->showHideDetailsBtn->click();
    window.close();
    QCOMPARE(QSettings().value(QStringLiteral("Settings/Show Profile Details")).toBool(), !initial);
}

void tst_MainWindowDiveInfo::logBookCopy()
{
    MainWindow window;
    // With no items the copied text is the header line alone, without a trailing line break.
    window.updateLogBook();
    window.on_logBookCopyToClipboard_clicked();
    const QString header
        = QStringLiteral("Dive Number\tDate - Time\tDuration (hh:mm:ss)\tMax Depth (m)");
    // An empty log book gives the header line alone.
    QCOMPARE(QApplication::clipboard()->text(), header);

    // Arguments are the dive number, start, duration in seconds and maximum depth; 100 s shows as
    // 00:01:40, and -1 for duration or depth leaves that value out.
    window.addLogBookItem(9, QDateTime(QDate(2024, 2, 2), QTime(8, 0)), 100, 5.0);
    window.addLogBookItem(10, QDateTime(QDate(2024, 3, 1), QTime(8, 0, 5)), -1, 30.04);
    window.addLogBookItem(2, QDateTime(QDate(2024, 1, 15), QTime(8, 0)), 90061, -1.0);
    // Sorting column 0 descending gives 10, 9, 2, so the numbers sort by value, not as text.
    window.ui->logBook->sortItems(0, Qt::DescendingOrder);
    window.on_logBookCopyToClipboard_clicked();
    // Rows in the shown order; a row whose depth is unknown has no depth cell at all.
    QCOMPARE(QApplication::clipboard()->text(),
             header
                 + QStringLiteral("\n10\t01/03/2024 - 08:00:05\t\t30.0"
                                  "\n9\t02/02/2024 - 08:00:00\t00:01:40\t5.0"
                                  "\n2\t15/01/2024 - 08:00:00\t01:01:01"));
}

void tst_MainWindowDiveInfo::dockFloatingFlag()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QDockWidget *dock = window.ui->dockWidgetDirTree;
    dock->show();
    // The flag follows the dock whether it is docked, floated or docked again elsewhere.
    dock->setFloating(false);
    QCOMPARE(window.m_diveDirectoryFloating, false);
    dock->setFloating(true);
    QCOMPARE(window.m_diveDirectoryFloating, true);
    dock->setFloating(false);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    QCOMPARE(window.m_diveDirectoryFloating, false);
    // Closing the window writes the flag to the settings.
    window.close();
    QCOMPARE(QSettings().value(QStringLiteral("Settings/Dive Directory Floating")).toBool(), false);
}

// The whole window with a log and its dive information shown, for people to look at. The log is
// kept beside the pictures so that the program can be started on it too.
void tst_MainWindowDiveInfo::picture()
{
    const QString folder = WidgetPicture::outputFolder();
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("11A000001_Sound_of_Mull.ccl"));
    // Removes a log left by an earlier run so that a fresh one with a surface session before the
    // dive is written.
    QFile::remove(path);
    QVERIFY(writeLog(path, fullInformation, 1));
    MainWindow window;
    // A fixed size makes the pictures the same from run to run.
    window.resize(1400, 900);
    showOnPage(window, path);
    // Pictures of the dive-information page and then the log book page; an empty result means the
    // picture was not saved.
    QVERIFY(!WidgetPicture::save(&window, QStringLiteral("dive-information")).isEmpty());
    window.ui->tabWidgetMain->setCurrentWidget(window.ui->tabLogBook);
    QVERIFY(!WidgetPicture::save(&window, QStringLiteral("log-book")).isEmpty());
}

VY_WINDOW_TEST_MAIN(tst_MainWindowDiveInfo)
#include "tst_mainwindow_diveinfo.moc"
