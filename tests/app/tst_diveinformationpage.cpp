// The dive-information page of the main form without a window or a log worker: the box of each
// dive-type flag, filling the editors from an information record without writing to it, clearing
// and locking them, reading a loaded log's lines as the log model and vy-logdecode read them; and
// the log book's clipboard text.

#include "app/diveinformationpage.h"
#include "app/treetext.h"
#include "core/helpers.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/guitest/legibility.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tools/logdecode/informationtext.h"
#include "ui_mainwindow.h"

#include <QComboBox>
#include <QMainWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

class tst_DiveInformationPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyFlagHasItsOwnBox();
    void fillShowsWithoutWriting();
    void clearAndLock();
    void conditionListsReadable();
    void oddLengthLinesReadAlike_data();
    void oddLengthLinesReadAlike();
    void conditionLinesReadAlike_data();
    void conditionLinesReadAlike();
    void logBookText();

private:
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<Ui_MainWindow> m_ui;
};

void tst_DiveInformationPage::initTestCase()
{
    const QString dressed = ProgramLook::apply();
    QVERIFY2(dressed.isEmpty(), qPrintable(dressed));
}

void tst_DiveInformationPage::init()
{
    m_window = std::make_unique<QMainWindow>();
    m_ui = std::make_unique<Ui_MainWindow>();
    m_ui->setupUi(m_window.get());
    DiveInformationPage(*m_ui).showConditionChoices();
}

void tst_DiveInformationPage::cleanup()
{
    m_ui.reset();
    m_window.reset();
}

void tst_DiveInformationPage::everyFlagHasItsOwnBox()
{
    const DiveInformationPage page(*m_ui);
    QSet<QCheckBox *> boxes;
    for (int flag = 0; flag < VyLogInformation::DiveTypeCount; ++flag) {
        QCheckBox *box = page.diveTypeBox(flag);
        QVERIFY(box);
        boxes.insert(box);
        QCOMPARE(page.diveTypeFlag(box), flag);
    }
    QCOMPARE(boxes.size(), VyLogInformation::DiveTypeCount);
    QCOMPARE(page.diveTypeBox(VyLogInformation::DiveTypeOther), m_ui->checkBox_Other);
    QCOMPARE(page.diveTypeBox(VyLogInformation::DiveTypeCount), nullptr);
    QCOMPARE(page.diveTypeFlag(nullptr), -1);
    QCheckBox notADiveType;
    QCOMPARE(page.diveTypeFlag(&notADiveType), -1);
}

void tst_DiveInformationPage::fillShowsWithoutWriting()
{
    VyLogInformation info;
    info.setLocation(QStringLiteral("Plymouth Sound"));
    info.setDiveNumber(QStringLiteral("17"));
    info.setLatitude(50.35);
    info.setLongitude(-4.15);
    info.setWeather(1);
    info.setSeaState(99); // not in the list: shown as no choice, kept in the record
    info.setDiveTypeFlag(3, true);
    info.setDiveTypeFlag(VyLogInformation::DiveTypeOther, true);
    info.setOtherText(QStringLiteral("survey"));
    info.setNotes(QStringLiteral("<b>not bold</b>"));

    QSignalSpy edits(m_ui->lineEdit_Location, &QLineEdit::textChanged);
    QSignalSpy combos(m_ui->comboBox_SeaState, &QComboBox::currentIndexChanged);
    m_window->show();
    DiveInformationPage(*m_ui).fill(info);

    QCOMPARE(m_ui->lineEdit_Location->text(), QStringLiteral("Plymouth Sound"));
    QCOMPARE(m_ui->lineEdit_DiveNumber->text(), QStringLiteral("17"));
    QCOMPARE(m_ui->comboBox_Weather->currentIndex(), 1);
    QCOMPARE(m_ui->comboBox_SeaState->currentIndex(), -1);
    QVERIFY(m_ui->checkBox_Cave->isChecked());
    QVERIFY(!m_ui->checkBox_Sea->isChecked());
    QVERIFY(!m_ui->lineEdit_Other->isHidden());
    QCOMPARE(m_ui->lineEdit_Other->text(), QStringLiteral("survey"));
    QCOMPARE(m_ui->textEdit_Notes->toPlainText(), QStringLiteral("<b>not bold</b>"));
    QVERIFY(!m_ui->label_LatLong->text().isEmpty());
    // The editors said nothing while they were filled, and the record kept its stored code.
    QCOMPARE(edits.count(), 0);
    QCOMPARE(combos.count(), 0);
    QCOMPARE(info.seaState(), 99);
}

void tst_DiveInformationPage::clearAndLock()
{
    DiveInformationPage page(*m_ui);
    VyLogInformation info;
    info.setPartner(QStringLiteral("Sam"));
    info.setWindSpeed(2);
    info.setDiveTypeFlag(VyLogInformation::DiveTypeOther, true);
    m_window->show();
    page.fill(info);

    page.clear();
    QVERIFY(m_ui->lineEdit_Partner->text().isEmpty());
    QCOMPARE(m_ui->comboBox_WindSpeed->currentIndex(), 0);
    QVERIFY(!m_ui->checkBox_Other->isChecked());
    QVERIFY(m_ui->lineEdit_Other->isHidden());

    page.setEditable(false);
    QVERIFY(m_ui->lineEdit_Partner->isReadOnly());
    QVERIFY(m_ui->textEdit_Notes->isReadOnly());
    QVERIFY(!m_ui->comboBox_WindSpeed->isEnabled());
    QVERIFY(!m_ui->checkBox_Reef->isEnabled());
    page.setEditable(true);
    QVERIFY(!m_ui->lineEdit_Partner->isReadOnly());
    QVERIFY(m_ui->checkBox_Reef->isEnabled());
}

// The open list of each condition shows its current entry readably against the band behind it,
// in the window's grey (the window's sheet reaches the lists), as the user sees it.
void tst_DiveInformationPage::conditionListsReadable()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QStringList unreadable;
    for (QComboBox *combo : {m_ui->comboBox_Weather, m_ui->comboBox_WindDirection,
                             m_ui->comboBox_WindSpeed, m_ui->comboBox_SeaState}) {
        combo->setCurrentIndex(1);
        QString seen;
        // A readable entry has dozens of such pixels, an unreadable one none.
        if (Legibility::currentEntryPixels(combo, &seen) < 10)
            unreadable << seen;
    }
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
}

void tst_DiveInformationPage::oddLengthLinesReadAlike_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text"); // the typed text, before the stray digit
    QTest::addColumn<double>("latitude"); // the position lines only
    QTest::addColumn<double>("longitude");
    const QList<std::pair<const char *, int>> texts = {
        {"Location", 0x80},  {"Dive Site", 0x81}, {"Visibility", 0x82}, {"Partner", 0x83},
        {"Dive Boat", 0x84}, {"Other", 0x8C},     {"Notes", 0x8D},      {"Dive Number", 0x8E},
    };
    for (const auto &[name, type] : texts)
        QTest::newRow(name) << type << QStringLiteral("Reef 7") << 0.0 << 0.0;
    // The stray digit after the W (8 for this text) is a character of the hemisphere, which is
    // then no longer exactly "W": the longitude counts as east.
    QTest::newRow("Lat / Long") << 0x85
                                << QStringLiteral("51\u00B0 30' 12'' N, 0\u00B0 7' 39.9'' W")
                                << 51.503333 << 0.12775;
}

// A dive-information line with a single hex digit left over after its last whole pair (a line
// the check pair still passes) reads the same in the log model, on the form and in vy-logdecode:
// the digit is a character of its own, as HexToLatin1 reads the whole payload.
void tst_DiveInformationPage::oddLengthLinesReadAlike()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(double, latitude);
    QFETCH(double, longitude);

    // Type, text, one digit, check pair: the pairs then run type, text, the digit with the
    // check's first character, and the check's second character alone. They XOR to zero only
    // with the digit that is the high half of the XOR of type and text (worked out here from the
    // bytes, not through the program's own check).
    const QByteArray bytes = text.toLatin1();
    quint8 sum = quint8(type);
    for (char c : bytes)
        sum ^= quint8(c);
    const QString digit = QString::number(sum >> 4, 16).toUpper();
    const QString payload = QString::fromLatin1(bytes.toHex().toUpper()) + digit;
    const QString line = QStringLiteral("%1").arg(type, 2, 16).toUpper() + payload
        + QStringLiteral("0") + QString::number(sum & 0x0F, 16).toUpper();
    QVERIFY2(line.size() % 2 == 1 && IsLineChecksumValid(line), qPrintable(line));
    const QString read = text + QChar(sum >> 4);
    QCOMPARE(HexToLatin1(payload), read);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("odd.ccl"));
    QVERIFY(DiveLogBuilder::shortDive().addUserLine(line).writeText(path));
    VyLog log;
    QCOMPARE(log.loadFile(path), int(VyLog::LoadOk));
    const VyLogInformation &info = log.information();
    m_window->show();
    DiveInformationPage(*m_ui).fill(info);

    // The tool writes a control character out, so that the text stays on one line.
    const int stray = sum >> 4;
    const QString tool = text
        + (stray == '\t'       ? QStringLiteral("\\t")
               : stray == '\n' ? QStringLiteral("\\n")
               : stray == '\r' ? QStringLiteral("\\r")
                               : QStringLiteral("\\x0") + digit);
    QCOMPARE(InformationText::of(line).value_or(QStringLiteral("(nothing)")), tool);
    if (type == 0x85) {
        QVERIFY2(qAbs(info.latitude() - latitude) < 1e-6
                     && qAbs(info.longitude() - longitude) < 1e-6,
                 qPrintable(QStringLiteral("the model holds %1, %2")
                                .arg(info.latitude())
                                .arg(info.longitude())));
        QVERIFY2(qAbs(m_ui->doubleSpinBox_Lat->value() - latitude) < 1e-5
                     && qAbs(m_ui->doubleSpinBox_Lon->value() - longitude) < 1e-5,
                 qPrintable(QStringLiteral("the form shows %1, %2")
                                .arg(m_ui->doubleSpinBox_Lat->value())
                                .arg(m_ui->doubleSpinBox_Lon->value())));
        return;
    }
    const struct
    {
        int type;
        QString model;
        QString form;
    } fields[] = {
        {0x80, info.location(), m_ui->lineEdit_Location->text()},
        {0x81, info.diveSite(), m_ui->lineEdit_DiveSite->text()},
        {0x82, info.visibility(), m_ui->lineEdit_Visibility->text()},
        {0x83, info.partner(), m_ui->lineEdit_Partner->text()},
        {0x84, info.diveBoat(), m_ui->lineEdit_DiveBoat->text()},
        {0x8C, info.otherText(), m_ui->lineEdit_Other->text()},
        {0x8D, info.notes(), m_ui->textEdit_Notes->toPlainText()},
        {0x8E, info.diveNumber(), m_ui->lineEdit_DiveNumber->text()},
    };
    for (const auto &field : fields) {
        if (field.type != type)
            continue;
        QCOMPARE(field.model, read);
        QCOMPARE(field.form, read);
        return;
    }
    QFAIL("no field for this line's type");
}

void tst_DiveInformationPage::conditionLinesReadAlike_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("entry"); // the entry of the condition's own list
    // At each code the other lists hold another entry or none, so a line read into another
    // condition or from another list shows otherwise.
    QTest::newRow("Weather") << 0x86 << 2 << QStringLiteral("Mist / Fog");
    QTest::newRow("Wind Direction") << 0x87 << 7 << QStringLiteral("NW");
    QTest::newRow("Wind Speed") << 0x88 << 10 << QStringLiteral("Force 10+ 47 Knots+");
    QTest::newRow("Sea State") << 0x89 << 5 << QStringLiteral("Very Rough");
}

// A condition line of a loaded log sets its own condition in the log model and nothing else, the
// form picks the entry of that condition's list, and vy-logdecode prints that same entry.
void tst_DiveInformationPage::conditionLinesReadAlike()
{
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(QString, entry);

    // Type pair, code pair, check pair: the check is the XOR of the two bytes.
    const QString line = QStringLiteral("%1%2%3")
                             .arg(type, 2, 16, QLatin1Char('0'))
                             .arg(code, 2, 16, QLatin1Char('0'))
                             .arg(type ^ code, 2, 16, QLatin1Char('0'))
                             .toUpper();
    QVERIFY2(IsLineChecksumValid(line), qPrintable(line));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("condition.ccl"));
    QVERIFY(DiveLogBuilder::shortDive().addUserLine(line).writeText(path));
    VyLog log;
    QCOMPARE(log.loadFile(path), int(VyLog::LoadOk));
    const VyLogInformation &info = log.information();
    m_window->show();
    DiveInformationPage(*m_ui).fill(info);

    const int row = type - 0x86;
    const QList<int> model
        = {info.weather(), info.windDirection(), info.windSpeed(), info.seaState()};
    QList<int> expected(4, 0);
    expected[row] = code;
    QCOMPARE(model, expected); // weather, wind direction, wind speed, sea state

    const QComboBox *combos[] = {m_ui->comboBox_Weather, m_ui->comboBox_WindDirection,
                                 m_ui->comboBox_WindSpeed, m_ui->comboBox_SeaState};
    QStringList form;
    QStringList expectedForm;
    for (int i = 0; i < 4; ++i) {
        form << combos[i]->currentText();
        expectedForm << (i == row ? entry : combos[i]->itemText(0));
    }
    QCOMPARE(form, expectedForm);
    QCOMPARE(InformationText::of(line).value_or(QStringLiteral("(nothing)")), entry);
}

void tst_DiveInformationPage::logBookText()
{
    QTreeWidget tree;
    tree.setHeaderLabels({QStringLiteral("Dive"), QStringLiteral("Depth")});
    auto *dive = new QTreeWidgetItem(&tree, {QStringLiteral("1"), QStringLiteral("12.5")});
    new QTreeWidgetItem(dive, {QStringLiteral("1a"), QString()});
    new QTreeWidgetItem(&tree, {QStringLiteral("2"), QStringLiteral("30")});
    QCOMPARE(treeWidgetText(tree), QStringLiteral("Dive\tDepth\n1\t12.5\n1a\t\n2\t30"));
}

QTEST_MAIN(tst_DiveInformationPage)
#include "tst_diveinformationpage.moc"
