// The settings dialog on its own: presets set the controls and emit nothing, each user change
// emits its one signal, Default and the colour sample with their colours and the sample's look,
// the hidden controls, the floating choice that is only read back, and the window's size and place
// that it stores as it goes, whole or not at all.

#include "app/settingsdialog.h"
#include "core/settingswriter.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/widgetpicture.h"
#include "ui_settingsdialog.h"
#include "widgets/clickablelabel.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <memory>

namespace {

// The colours the Default button is expected to emit; in hex they are #96d7ff and #0078cd, the two
// stops of the gradient style sheet checked in defaultButton.
const QColor DefaultStart(150, 215, 255);
const QColor DefaultFinish(0, 120, 205);

// Spies on every change signal of the dialog.
struct SignalSpies
{
    // Walks the dialog's meta-object from methodOffset() rather than 0, so only signals declared
    // by SettingsDialog itself are spied and inherited ones such as QDialog::finished or
    // QObject::destroyed are left out; each gets its own QSignalSpy, which records only from the
    // moment it is made.
    explicit SignalSpies(SettingsDialog *dialog)
    {
        const QMetaObject *meta = dialog->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                spies.emplace_back(std::make_unique<QSignalSpy>(dialog, method));
        }
    }
    // Sums emissions over all spies, so 0 means none of the dialog's own signals fired since the
    // spies were made and 1 means exactly one emission of any of them.
    int total() const
    {
        int count = 0;
        for (const auto &spy : spies)
            count += spy->count();
        return count;
    }
    // Held by unique_ptr because QSignalSpy is a QObject and cannot be copied or moved into the
    // vector directly.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

} // namespace

class tst_SettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fourteenSignals();
    void presetsEmitNothing();
    void hiddenControls();
    void looks();
    void userChangesEmit_data();
    void userChangesEmit();
    void defaultButton();
    void solidSampleColourDialog_data();
    void solidSampleColourDialog();
    void unknownLanguageKeepsSystemLanguage();
    void systemLanguageHasAName();
    void languageListShowsWhatTheLoaderFinds();
    void floatingIsOnlyReadBack();
    void geometryOnAFullDiskKeepsTheStore();
    void picture();
};

// Runs before each test function and empties the application's default store, so geometry saved by
// an earlier dialog cannot size the next one and geometryOnAFullDiskKeepsTheStore starts from
// exactly the 1000 keys it writes.
void tst_SettingsDialog::init()
{
    QSettings().clear();
}

// Pins how many signals SignalSpies finds; the tests below take its total as covering every change
// the dialog can report, so a new signal must change this number too.
void tst_SettingsDialog::fourteenSignals()
{
    SettingsDialog dialog;
    SignalSpies spies(&dialog);
    QCOMPARE(int(spies.spies.size()), 14);
}

// The spies exist before any preset and the loop runs every setter with true and then with false,
// so a setter that emitted in either direction would leave the total above 0.
void tst_SettingsDialog::presetsEmitNothing()
{
    SettingsDialog dialog;
    SignalSpies spies(&dialog);
    for (bool on : {true, false}) {
        dialog.setLanguage(QStringLiteral("en"));
        dialog.setUnits(on);
        dialog.setTissuePressureAbsolute(on);
        dialog.setShowAlarmMarkers(on);
        dialog.setShowAlarmLabels(on);
        dialog.setAutoScaleYAxis(on);
        dialog.setHideErrorFlags(on);
        dialog.setShowPowerMarkers(on);
        dialog.setShowEventMarkers(on);
        dialog.setRestrictToCurrentSerialNum(on);
        dialog.setAnonymise(on);
        dialog.setAnonymiseShowDateTime(on);
        dialog.setDownloadUddf(on);
        dialog.setBackgroundStyle(on, Qt::red, Qt::green);
        dialog.setDiveDirectoryFloating(on);
        QCOMPARE(dialog.ui->radioButtonMetric->isChecked(), on);
        QCOMPARE(dialog.ui->radioButtonImperial->isChecked(), !on);
        QCOMPARE(dialog.ui->radioButtonTissueAbsolute->isChecked(), on);
        QCOMPARE(dialog.ui->checkBoxDownloadUddf->isChecked(), on);
        QCOMPARE(dialog.ui->radioButtonBackgroundGradient->isChecked(), on);
        QCOMPARE(dialog.ui->radioButtonBackgroundSolid->isChecked(), !on);
        QCOMPARE(dialog.m_diveDirectoryFloating, on);
    }
    QCOMPARE(spies.total(), 0);
}

// Visibility is only meaningful once the window is shown and exposed, since isVisible() is false
// for every child of a hidden window; each failure names the control by its objectName.
void tst_SettingsDialog::hiddenControls()
{
    SettingsDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const Ui::SettingsDialog &ui = *dialog.ui;
    for (QWidget *hidden : std::initializer_list<QWidget *> {
             ui.checkBoxAutoScaleYAxis, ui.checkBoxShowPowerMarkers, ui.checkBoxShowEventMarkers,
             ui.label_OEM, ui.checkBoxRestrictToCurrentSerialNum, ui.checkBoxAnonymise,
             ui.checkBoxAnonymiseShowDateTime})
        QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
    for (QWidget *shown : std::initializer_list<QWidget *> {
             ui.languageCombo, ui.radioButtonMetric, ui.checkBoxShowAlarmMarkers,
             ui.checkBoxHideErrorFlagsWithNoEvent, ui.colorSample, ui.defaultBtn,
             ui.checkBoxDiveDirectoryFloating, ui.checkBoxDownloadUddf, ui.closeBtn})
        QVERIFY2(shown->isVisible(), qPrintable(shown->objectName()));
}

// Compares the whole dialog style sheet as one string, so any change to it, even of spacing, fails
// here; the BtnWhiteNoIcon and BtnYellowNoIcon properties checked next are what the attribute
// selectors in that sheet match.
void tst_SettingsDialog::looks()
{
    SettingsDialog dialog;
    QCOMPARE(dialog.styleSheet(),
             QStringLiteral(
                 "QDialog {background-color: rgb(62, 62, 62)}QLabel {color: rgb(156, 156, "
                 "156)}QRadioButton {color: rgb(156, 156, 156)}QPushButton {border: none; "
                 "text-align:center}*[BtnWhiteNoIcon=true] {background-color: rgb(255, 255, "
                 "255); padding-left: 3Px}*[BtnWhiteNoIcon=true]:hover {background-color: "
                 "rgb(229, 229, 229)}*[BtnWhiteNoIcon=true]:pressed {background-color: rgb(171, "
                 "171, 171)}*[BtnYellowNoIcon=true] {background-color: rgb(255, 221, 0); "
                 "padding-left: 3Px;}*[BtnYellowNoIcon=true]:hover {background-color: rgb(229, "
                 "198, 0)}*[BtnYellowNoIcon=true]:pressed {background-color: rgb(171, 148, "
                 "0)}QCheckBox {color: rgb(156, 156, 156)}"));
    QVERIFY(dialog.ui->closeBtn->property("BtnWhiteNoIcon").toBool());
    QVERIFY(dialog.ui->defaultBtn->property("BtnYellowNoIcon").toBool());
    QVERIFY(dialog.ui->languageCombo->styleSheet().startsWith(
        QStringLiteral("QComboBox {background-color: white;border:none;")));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
}

// Each row names a button by objectName, the signal its click must emit and that signal's first
// argument; each click moves its control away from the presets set in userChangesEmit, e.g.
// imperial after metric gives newUnits(false) and gradient after solid gives
// newBackgroundStyle(true).
void tst_SettingsDialog::userChangesEmit_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<bool>("argument"); // the first argument the signal carries
    // Presets first: metric, percent, every box clear.
    QTest::newRow("imperial") << "radioButtonImperial"
                              << "newUnits" << false;
    QTest::newRow("absolute") << "radioButtonTissueAbsolute"
                              << "newTissuePressureUnits" << true;
    QTest::newRow("alarm markers") << "checkBoxShowAlarmMarkers"
                                   << "newShowAlarmMarkers" << true;
    QTest::newRow("alarm labels") << "checkBoxShowAlarmLabels"
                                  << "newShowAlarmLabels" << true;
    QTest::newRow("error flags") << "checkBoxHideErrorFlagsWithNoEvent"
                                 << "newHideErrorFlags" << true;
    QTest::newRow("download UDDF") << "checkBoxDownloadUddf"
                                   << "newDownloadUddf" << true;
    QTest::newRow("gradient") << "radioButtonBackgroundGradient"
                              << "newBackgroundStyle" << true;
}

// The spies are made after the presets and after showing, so only the click is counted; a total of
// 1 also shows that the radio button losing its check emits no second signal.
void tst_SettingsDialog::userChangesEmit()
{
    QFETCH(QString, control);
    QFETCH(QString, signal);
    QFETCH(bool, argument);
    SettingsDialog dialog;
    dialog.setUnits(true);
    dialog.setTissuePressureAbsolute(false);
    dialog.setBackgroundStyle(false, Qt::red, Qt::green);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    SignalSpies spies(&dialog);
    auto *button = dialog.findChild<QAbstractButton *>(control);
    QVERIFY(button);
    button->click();
    QCOMPARE(spies.total(), 1);
    for (const auto &spy : spies.spies) {
        if (spy->count() == 0)
            continue;
        // Only the spy that fired is checked; its signature is cut at the first '(' so e.g.
        // newUnits(bool) compares as newUnits.
        QCOMPARE(QString::fromLatin1(spy->signal()).section(QLatin1Char('('), 0, 0), signal);
        QCOMPARE(spy->first().first().toBool(), argument);
    }
}

// The preset is solid red and green, so Default has both a style and colours to change; it must
// emit newBackgroundStyle alone, once, with gradient on and the two default colours.
void tst_SettingsDialog::defaultButton()
{
    SettingsDialog dialog;
    dialog.setBackgroundStyle(false, Qt::red, Qt::green);
    QSignalSpy style(&dialog, &SettingsDialog::newBackgroundStyle);
    SignalSpies spies(&dialog);
    dialog.ui->defaultBtn->click();
    QCOMPARE(spies.total(), 1);
    QCOMPARE(style.count(), 1);
    QCOMPARE(style.first().at(0).toBool(), true);
    QCOMPARE(style.first().at(1).value<QColor>(), DefaultStart);
    QCOMPARE(style.first().at(2).value<QColor>(), DefaultFinish);
    QVERIFY(dialog.ui->radioButtonBackgroundGradient->isChecked());
    QVERIFY(!dialog.ui->radioButtonBackgroundSolid->isChecked());
    // A vertical gradient, y1 0 to y2 1, from the start colour at the top to the finish colour at
    // the bottom, e.g. 150, 215, 255 written as #96d7ff.
    QCOMPARE(dialog.ui->colorSample->styleSheet(),
             QStringLiteral("QLabel {background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: "
                            "1, stop: 0 #96d7ff, stop: 1 #0078cd);}"));

    // The sample shows light blue at the top and blue at the bottom.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage sample = dialog.ui->colorSample->grab().toImage();
    // Pixels come from the middle column, one row below the top and two above the bottom, away
    // from the edges; the bounds leave room for the gradient's change over those rows: near 255
    // blue with red above 130 at the top, near 120 green with red under 20 at the bottom.
    const QColor top = sample.pixelColor(sample.width() / 2, 1);
    const QColor bottom = sample.pixelColor(sample.width() / 2, sample.height() - 2);
    QVERIFY2(qAbs(top.blue() - 255) < 8 && top.red() > 130, qPrintable(top.name()));
    QVERIFY2(bottom.red() < 20 && qAbs(bottom.green() - 120) < 12, qPrintable(bottom.name()));
}

void tst_SettingsDialog::solidSampleColourDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("emitted");
    QTest::newRow("cancelled") << "Cancel" << 0;
    QTest::newRow("accepted") << "OK" << 1;
}

// The preset colour 10, 20, 30 shows as #0a141e. The responder is set up before the label's
// clicked signal is emitted, because the colour dialog is shown and closed while that emit runs,
// and the checks below rely on it having returned.
void tst_SettingsDialog::solidSampleColourDialog()
{
    QFETCH(QString, button);
    QFETCH(int, emitted);
    SettingsDialog dialog;
    const QColor start(10, 20, 30);
    dialog.setBackgroundStyle(false, start, Qt::green);
    QCOMPARE(dialog.ui->colorSample->styleSheet(),
             QStringLiteral("QLabel {background-color: #0a141e;}"));
    SignalSpies spies(&dialog);
    QSignalSpy style(&dialog, &SettingsDialog::newBackgroundStyle);
    const QColor chosen(200, 100, 50);
    ModalResponder responder;
    responder
        .run([chosen](QWidget *shown) {
            auto *colours = qobject_cast<QColorDialog *>(shown);
            QVERIFY(colours);
            colours->setCurrentColor(chosen);
        })
        .clickButton(button);
    emit dialog.ui->colorSample->clicked();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QCOMPARE(spies.total(), emitted);
    // On OK the solid style keeps green as finish and takes the chosen colour as start, 200, 100,
    // 50 written #c86432; on Cancel the sample keeps #0a141e.
    if (emitted) {
        QCOMPARE(style.first().at(0).toBool(), false);
        QCOMPARE(style.first().at(1).value<QColor>(), chosen);
        QCOMPARE(style.first().at(2).value<QColor>(), QColor(Qt::green));
        QCOMPARE(dialog.ui->colorSample->styleSheet(),
                 QStringLiteral("QLabel {background-color: #c86432;}"));
    } else {
        QCOMPARE(dialog.ui->colorSample->styleSheet(),
                 QStringLiteral("QLabel {background-color: #0a141e;}"));
    }
}

// Entry 0 is the system language, selected when nothing else matches; its code has no '_' part,
// and a code the list lacks, such as xx_unknown, leaves the selection there rather than clearing
// it to -1.
void tst_SettingsDialog::unknownLanguageKeepsSystemLanguage()
{
    SettingsDialog dialog;
    QCOMPARE(dialog.ui->languageCombo->currentIndex(), 0);
    const QString system = dialog.ui->languageCombo->itemData(0).toString();
    QVERIFY(!system.isEmpty());
    QVERIFY(!system.contains(QLatin1Char('_')));
    dialog.setLanguage(QStringLiteral("xx_unknown"));
    QCOMPARE(dialog.ui->languageCombo->currentIndex(), 0);
}

void tst_SettingsDialog::systemLanguageHasAName()
{
    // The tests run in the C locale (tests/support/runtest.sh), as the program does when LANG is
    // not set: its texts are English, and the list says so rather than "C".
    QCOMPARE(QLocale::system().language(), QLocale::C);
    SettingsDialog dialog;
    QCOMPARE(dialog.ui->languageCombo->itemText(0), QStringLiteral("English"));
    // The entry still stands for the system's own code, which is what the stored choice holds.
    QCOMPARE(dialog.ui->languageCombo->itemData(0).toString(), QStringLiteral("C"));
}

void tst_SettingsDialog::languageListShowsWhatTheLoaderFinds()
{
    // The build puts the German translation of the language test beside the tests; a file
    // spelled otherwise would not be found by the loader, so it is not offered either.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    QVERIFY2(QFileInfo::exists(folder + QStringLiteral("/vylumivane_de.qm")), qPrintable(folder));
    const QString otherSpelling = folder + QStringLiteral("/VyLumiVane_fr.qm");
    // The file of the other spelling is made before the dialog is built and removed right after,
    // since the list is already filled by then; an empty file is enough for it to exist.
    QFile other(otherSpelling);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    SettingsDialog dialog;
    QFile::remove(otherSpelling);

    QStringList codes;
    for (int i = 1; i < dialog.ui->languageCombo->count(); ++i)
        codes << dialog.ui->languageCombo->itemData(i).toString();
    QVERIFY2(codes.contains(QStringLiteral("de")), qPrintable(codes.join(',')));
    QVERIFY(!codes.contains(QStringLiteral("fr")));
    const int german = dialog.ui->languageCombo->findData(QStringLiteral("de"));
    QCOMPARE(dialog.ui->languageCombo->itemText(german), QStringLiteral("Deutsch"));

    // Choosing it asks for that code, once.
    QSignalSpy language(&dialog, &SettingsDialog::loadLanguage);
    // Setting the index as a user would emits loadLanguage with the code and false as its second
    // argument.
    dialog.ui->languageCombo->setCurrentIndex(german);
    QCOMPARE(language.count(), 1);
    QCOMPARE(language.first().at(0).toString(), QStringLiteral("de"));
    QCOMPARE(language.first().at(1).toBool(), false);
    // The preset moves the entry without a signal.
    dialog.setLanguage(dialog.ui->languageCombo->itemData(0).toString());
    QCOMPARE(language.count(), 1);
}

// Clicking the floating box changes the member but emits none of the fourteen signals; the choice
// is only seen by reading m_diveDirectoryFloating afterwards.
void tst_SettingsDialog::floatingIsOnlyReadBack()
{
    SettingsDialog dialog;
    dialog.setDiveDirectoryFloating(false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    SignalSpies spies(&dialog);
    dialog.ui->checkBoxDiveDirectoryFloating->click();
    QCOMPARE(spies.total(), 0);
    QVERIFY(dialog.m_diveDirectoryFloating);
}

// The store is filled past the size limit before the limit is set, so any rewrite of the file
// would exceed it; the file must then stay byte for byte as it was, the failure be reported, and
// the keys stay at 1000 until room returns and the geometry adds one.
void tst_SettingsDialog::geometryOnAFullDiskKeepsTheStore()
{
    const QString geometryKey = QStringLiteral("Settings/Geometry Settings");
    // A store of about 100 kB, as a user's grows over the years.
    const QString store = QSettings().fileName();
    {
        QSettings settings;
        for (int i = 0; i < 1000; ++i)
            settings.setValue(QStringLiteral("Settings/Group %1/Key %2").arg(i % 9).arg(i),
                              QStringLiteral("a stored value of some length, number %1").arg(i));
    }
    // Reads the whole store file; a file that cannot be opened yields a fixed marker, which
    // differs from the large content read at the start.
    const auto storeBytes = [&store] {
        QFile file(store);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    };
    const QByteArray before = storeBytes();
    QVERIFY(before.size() > 61440);
    int told = 0;
    QString reason;
    // The handler captures locals by reference, so it is cleared again before they go out of
    // scope; it counts reports and keeps the last reason.
    SettingsWriter::setFailureHandler([&told, &reason](const QString &, const QString &why) {
        ++told;
        reason = why;
    });
    {
        // The disk fills at 60 kB; the dialog is opened twice.
        FileSizeLimit limit(61440);
        QVERIFY(limit.isActive());
        for (int open = 0; open < 2; ++open) {
            SettingsDialog dialog;
            // Each dialog is widened, by 10 and then by 20 pixels, so its geometry changes and a
            // store of it is attempted; the two failed openings are expected to be reported once.
            dialog.resize(dialog.width() + 10 * (open + 1), dialog.height());
        }
        QCOMPARE(storeBytes(), before);
    }
    SettingsWriter::setFailureHandler(nullptr);
    QCOMPARE(told, 1);
    // Told by its cause: the write went beyond what the disk (here the size limit) allows.
    QVERIFY2(reason.contains(qt_error_string(EFBIG)), qPrintable(reason));
    // Reopening the file by path shows all 1000 keys still there and no geometry key added; a
    // third dialog after the limit brings it to 1001.
    QCOMPARE(QSettings(store, QSettings::IniFormat).allKeys().size(), 1000);

    // With room again the geometry is stored.
    {
        SettingsDialog dialog;
    }
    QVERIFY(!QSettings().value(geometryKey).toByteArray().isEmpty());
    QCOMPARE(QSettings(store, QSettings::IniFormat).allKeys().size(), 1001);
}

// Metric, both alarm options and the default gradient are set before showing, so the saved picture
// shows that state; only a non-empty result from save is required.
void tst_SettingsDialog::picture()
{
    SettingsDialog dialog;
    dialog.setUnits(true);
    dialog.setShowAlarmMarkers(true);
    dialog.setShowAlarmLabels(true);
    dialog.setBackgroundStyle(true, DefaultStart, DefaultFinish);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!WidgetPicture::save(&dialog, QStringLiteral("settingsdialog")).isEmpty());
}

QTEST_MAIN(tst_SettingsDialog)
#include "tst_settingsdialog.moc"
