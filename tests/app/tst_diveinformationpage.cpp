// The dive-information page of the main form without a window or a log worker: the box of each
// dive-type flag, filling the editors from an information record without writing to it, clearing
// and locking them; and the log book's clipboard text.

#include "app/diveinformationpage.h"
#include "app/treetext.h"
#include "logmodel/vyloginformation.h"
#include "ui_mainwindow.h"

#include <QMainWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

class tst_DiveInformationPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyFlagHasItsOwnBox();
    void fillShowsWithoutWriting();
    void clearAndLock();
    void logBookText();

private:
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<Ui_MainWindow> m_ui;
};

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
