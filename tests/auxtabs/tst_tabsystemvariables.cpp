/*
 * Tests tabSystemVariables through its name lookups and its built form. A data table checks
 * displayVariableName at chosen addresses in layouts 1 to 3. A sweep over every display byte
 * counts the named ones, and a second test checks controllerVariableName against a short map of
 * named bytes. The form test walks the outer layout's three group boxes, each holding a label
 * above a tree. Each test builds its own const tab, so nothing is shared between them and they can
 * run in any order.
 */
#include "auxtabs/tabsystemvariables.h"
#include "formplacement.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QTest>
#include <QTreeWidget>

// The system variables tab: the names of the display's EEPROM bytes in the three layouts, the
// names of a controller's EEPROM bytes, and the three groups of the form.
class tst_TabSystemVariables : public QObject
{
    Q_OBJECT

private slots:
    void displayNames_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("layout1");
        QTest::addColumn<QString>("layout2");
        QTest::addColumn<QString>("layout3");
        // `all` expects one name in every layout, and `row` gives each layout its own name, so a
        // single row checks all three layouts at one address.
        auto all = [](const char *tag, int address, const QString &name) {
            QTest::newRow(tag) << address << name << name << name;
        };
        auto row = [](const char *tag, int address, const char *a, const char *b, const char *c) {
            QTest::newRow(tag) << address << QString::fromLatin1(a) << QString::fromLatin1(b)
                               << QString::fromLatin1(c);
        };
        all("valid code", 0x000, QStringLiteral("Valid code"));
        row("logging pointer U/3", 0x001, "Logging pointer U", "Logging pointer 3",
            "Logging pointer 3");
        // Layouts 2 and 3 expect a trailing space, and QCOMPARE matches exactly, so a trimmed name
        // would fail this row.
        row("trailing blank", 0x004, "Max logging pointer U", "Logging pointer 0 ",
            "Logging pointer 0 ");
        row("max logging pointer L", 0x006, "Max logging pointer L", "Log Book pointer L",
            "Log Book pointer L");
        row("hud or conservatism", 0x007, "Hud intensity", "Hud intensity", "Conservatism");
        row("calibration seconds", 0x00E, "Calibration seconds", "Calibration seconds",
            "Switch depth Low to High");
        all("switch high to low", 0x00F, QStringLiteral("Switch depth High to Low"));
        row("contrast", 0x010, "Contrast", "Colour theme", "Colour theme");
        all("gas select", 0x012, QStringLiteral("Gas select"));
        row("OC gas enables LL", 0x017, "Option flags", "Option flags", "OC Gas enables LL");
        all("diluent 1 oxygen", 0x018, QStringLiteral("Diluent1 oxygen percent"));
        all("diluent 1 helium", 0x019, QStringLiteral("Diluent1 helium percent"));
        // Layouts 1 and 2 give each diluent three bytes from 0x018, and layout 3 gives two. So
        // 0x01A is diluent 1 nitrogen (0x018 + 2) in the first two layouts but diluent 2 oxygen
        // (0x018 + 2×1) in layout 3. Likewise 0x021 is 0x018 + 3×3 (diluent 4 oxygen) against
        // 0x018 + 2×4 + 1 (diluent 5 helium).
        row("diluent 1 nitrogen / 2 oxygen", 0x01A, "Diluent1 nitrogen percent",
            "Diluent1 nitrogen percent", "Diluent2 oxygen percent");
        row("diluent 6 nitrogen / 9 helium", 0x029, "Diluent6 nitrogen percent",
            "Diluent6 nitrogen percent", "Diluent9 helium percent");
        row("diluent 4 oxygen / 5 helium", 0x021, "Diluent4 oxygen percent",
            "Diluent4 oxygen percent", "Diluent5 helium percent");
        all("rtc days", 0x02A, QStringLiteral("Rtc binary days"));
        all("otu high", 0x03B, QStringLiteral("OTU H"));
        all("unused 0x03C", 0x03C, QStringLiteral("-"));
        all("unused 0x03F", 0x03F, QStringLiteral("-"));
        all("end of last dive day", 0x040, QStringLiteral("End of last dive day"));
        all("deepest possible stop H", 0x064, QStringLiteral("Deepest Possible Stop H"));
        row("status SD flags", 0x065, "Status SD flags", "Status SD flags", "0");
        row("restart count", 0x066, "Restart count", "Restart count", "0");
        all("diver id 0", 0x067, QStringLiteral("DiverID,0"));
        all("LVD_A 3", 0x06E, QStringLiteral("LVD_A,3"));
        all("LVD_X 3", 0x072, QStringLiteral("LVD_X,3"));
        row("diluent 7 oxygen", 0x073, "Diluent7 oxygen percent", "Diluent7 oxygen percent",
            "Calibration days");
        row("diluent 9 helium", 0x078, "Diluent9 helium percent", "Diluent9 helium percent",
            "Calibration seconds");
        row("diluent 10 oxygen", 0x079, "Diluent10 oxygen percent", "-", "HUD Intensity");
        row("diluent 11 helium", 0x07C, "Diluent11 helium percent", "-", "Option flags");
        row("diluent 12 oxygen", 0x07D, "Diluent12 oxygen percent", "-", "-");
        row("diluent 12 helium", 0x07E, "Diluent12 helium percent", "-", "-");
        all("unused 0x07F", 0x07F, QStringLiteral("-"));
        all("nitrogen 1", 0x080, QStringLiteral("Nitrogen Pressures 1"));
        all("nitrogen 64", 0x0BF, QStringLiteral("Nitrogen Pressures 64"));
        all("helium 1", 0x0C0, QStringLiteral("Helium Pressures 1"));
        all("helium 64", 0x0FF, QStringLiteral("Helium Pressures 64"));
        all("log book", 0x100, QStringLiteral("EEPROM Log Book"));
        // Past the log book byte 0x100, only 0x120 carries a name; 0x101 to 0x11F and 0x121 up to
        // the last byte 0x3FF are expected empty.
        all("after log book", 0x101, QString());
        all("before extended", 0x11F, QString());
        all("extended", 0x120, QStringLiteral("Extended Sys Vars"));
        all("after extended", 0x121, QString());
        all("last byte", 0x3FF, QString());
    }

    void displayNames()
    {
        QFETCH(int, address);
        QFETCH(QString, layout1);
        QFETCH(QString, layout2);
        QFETCH(QString, layout3);
        // The lookups are called on a const object, so they must be const members.
        const tabSystemVariables tab;
        QCOMPARE(tab.displayVariableName(address, 1), layout1);
        QCOMPARE(tab.displayVariableName(address, 2), layout2);
        QCOMPARE(tab.displayVariableName(address, 3), layout3);
    }

    // Every named byte lies below 0x121, and each layout names the same number of bytes as the
    // lists give: 0x000-0x07F except the unnamed ones, the 128 pressures, and 0x100 and 0x120.
    void displayNamesCoverOnlyTheirBytes()
    {
        const tabSystemVariables tab;
        // In every layout: each byte 0x000-0x07F, the 64 nitrogen and 64 helium pressures, the
        // log book and the extended variables.
        const int expectedNamed = 0x80 + 64 + 64 + 2;
        // Names of "-" or "0" count as named here, because only an empty string marks a byte
        // without a name. Each layout must give 0x80 + 64 + 64 + 2 = 258 named bytes.
        for (int layout = 1; layout <= 3; ++layout) {
            int named = 0;
            for (int address = 0; address < tabSystemVariables::DisplayBytes; ++address) {
                const QString name = tab.displayVariableName(address, layout);
                if (!name.isEmpty()) {
                    ++named;
                    // On failure the message shows the offending address in hex.
                    QVERIFY2(address <= 0x120, qPrintable(QString::number(address, 16)));
                }
            }
            QCOMPARE(named, expectedNamed);
        }
        // Addresses below zero or at 0x400 and beyond, and layouts 0 and 4, must all give an empty
        // name rather than fail.
        QCOMPARE(tab.displayVariableName(-1, 1), QString());
        QCOMPARE(tab.displayVariableName(0x400, 1), QString());
        QCOMPARE(tab.displayVariableName(0, 0), QString());
        QCOMPARE(tab.displayVariableName(0, 4), QString());
    }

    void controllerNames()
    {
        const tabSystemVariables tab;
        // The map lists the only controller bytes that carry names; every other address is
        // expected empty.
        const QMap<int, QString> expected = {
            {0x00, QStringLiteral("Valid code")},
            {0x07, QStringLiteral("Hud intensity")},
            {0x09, QStringLiteral("C1 Calibration factor L")},
            {0x0A, QStringLiteral("C1 Calibration factor H")},
            {0x0B, QStringLiteral("C2 Calibration factor L")},
            {0x0C, QStringLiteral("C2 Calibration factor H")},
            {0x0D, QStringLiteral("C3 Calibration factor L")},
            {0x0E, QStringLiteral("C3 Calibration factor H")},
        };
        for (int address = 0; address < tabSystemVariables::ControllerBytes; ++address)
            QCOMPARE(tab.controllerVariableName(address), expected.value(address));
        // 0x100 lies past the controller bytes, and -1 lies before them.
        QCOMPARE(tab.controllerVariableName(0x100), QString());
        QCOMPARE(tab.controllerVariableName(-1), QString());
    }

    void form()
    {
        const tabSystemVariables tab;
        QCOMPARE(tab.objectName(), QStringLiteral("tabSystemVariables"));
        QCOMPARE(tab.windowTitle(), QStringLiteral("Form"));
        // The form's fixed size is checked exactly, as 1359 by 761 pixels.
        QCOMPARE(tab.size(), QSize(1359, 761));
        const auto *outer = tab.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"));
        QVERIFY(outer);
        // The outer horizontal layout must hold exactly three items, the Display, C1 and C2 group
        // boxes, in that order.
        QCOMPARE(outer->count(), 3);
        // Each row gives the group box's object name, its title, its inner layout's name, its
        // label's name and its tree's name.
        const char *groups[][5] = {
            {"groupBoxDisplay", "Display", "verticalLayout_3", "labelCodeVersionDisplay",
             "systemVariablesDisplay"},
            {"groupBoxC1", "C1", "verticalLayout_5", "labelCodeVersionC1", "systemVariablesC1"},
            {"groupBoxC2", "C2", "verticalLayout_6", "labelCodeVersionC2", "systemVariablesC2"},
        };
        for (int i = 0; i < 3; ++i) {
            // qobject_cast gives null if the item is not a QGroupBox, and the QVERIFY below stops
            // the test before that pointer is used.
            auto *box = qobject_cast<QGroupBox *>(outer->itemAt(i)->widget());
            QVERIFY(box);
            QCOMPARE(box->objectName(), QLatin1String(groups[i][0]));
            QCOMPARE(box->title(), QLatin1String(groups[i][1]));
            QCOMPARE(outer->stretch(i), 0);
            QLayout *inner = box->layout();
            QCOMPARE(inner->objectName(), QLatin1String(groups[i][2]));
            // Each box holds exactly two items: the code-version label first and the variables
            // tree second.
            QCOMPARE(inner->count(), 2);
            auto *label = qobject_cast<QLabel *>(inner->itemAt(0)->widget());
            auto *tree = qobject_cast<QTreeWidget *>(inner->itemAt(1)->widget());
            QVERIFY(label && tree);
            QCOMPARE(label->objectName(), QLatin1String(groups[i][3]));
            // The label starts empty, and the tree starts with no items.
            QCOMPARE(label->text(), QString());
            QCOMPARE(tree->objectName(), QLatin1String(groups[i][4]));
            QCOMPARE(tree->columnCount(), 1);
            // The single column's header reads "1".
            QCOMPARE(tree->headerItem()->text(0), QStringLiteral("1"));
            QCOMPARE(tree->topLevelItemCount(), 0);
            QVERIFY(!tree->rootIsDecorated());
        }
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file rather than in a header.
QTEST_MAIN(tst_TabSystemVariables)
#include "tst_tabsystemvariables.moc"
