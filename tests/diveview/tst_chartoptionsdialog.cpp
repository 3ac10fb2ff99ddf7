/*
 * Drives the chart options dialog through its widgets, as a user would, and checks what it writes
 * into a TraceSettings trace store, plot catalogue and QSettings files. Harness owns the settings
 * and the dialog, opens the dialog on one group, and finds the group list, trace tree, unit box
 * and buttons by object name. Questions and colour dialogs are modal, so each test queues
 * ModalResponder steps before the click that opens them, then waits until every step is done.
 * Edits stay in the dialog until Save Changes or a Yes answer, except the order and colour resets,
 * which write to the catalogue at once.
 */
#include "diveview/chartoptionsdialog.h"
#include "diveview/tracegroup.h"
#include "diveview/traceitem.h"
#include "diveview/traceitems.h"
#include "diveview/tracesettings.h"
#include "tests/diveview/chartwindow.h"
#include "tests/diveview/syntheticdive.h"
#include "tests/support/guitest/legibility.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"

#include <QtTest>

#include <QColorDialog>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTreeWidget>

// The chart options dialog driven as a user drives it: groups shown with their traces and unit,
// check states, trace order and colours, the group editing flows, the save questions, and what
// reaches the trace store, the plot catalogue and the stored settings.

namespace {

// These must match the dialog's question texts exactly; questionsSeen returns labels, and the
// tests compare them with these strings for both presence and order.
const QString selectionQuestion
    = QStringLiteral("The trace item selection has changed.\n\nDo you wish to save the data?");
const QString orderQuestion
    = QStringLiteral("The trace item order has changed.\n\nDo you wish to save the new order?");
const QString coloursQuestion = QStringLiteral(
    "The trace item colours have changed.\n\nDo you wish to save the new colours?");

// Both ends are inclusive: range(201, 204) gives 201, 202, 203 and 204, and a first value greater
// than the last gives an empty list.
QList<int> range(int first, int last)
{
    QList<int> ids;
    for (int id = first; id <= last; ++id)
        ids.append(id);
    return ids;
}

// The questions a responder saw, by their text.
QStringList questionsSeen(const ModalResponder &responder)
{
    QStringList questions;
    for (const ModalResponder::Seen &seen : responder.seen()) {
        for (const QString &label : seen.labels) {
            // Only a question's text holds a blank line, so this separates questions from button
            // captions and titles.
            if (label.contains(QStringLiteral("\n\n")))
                questions << label;
        }
    }
    return questions;
}

// A dialog opened on a trace store and plot catalogue, with handles on its widgets.
struct Harness
{
    // Construction order follows the declarations: traces is built first and dialog second. The
    // dialog is given pointers into traces, so it is destroyed before traces is.
    Harness()
    {
        groups = dialog.findChild<QListWidget *>(QStringLiteral("traceGroups"));
        tree = dialog.findChild<QTreeWidget *>(QStringLiteral("traceItems"));
        unitBox = dialog.findChild<QComboBox *>(QStringLiteral("primaryUnitCombo"));
    }

    bool open(int group, bool batteryPercent = false)
    {
        // Set before setTraceData, which builds the unit box. In the data rows the same Battery
        // group and unit show as volts or as a percentage depending on this flag.
        dialog.m_batteryPercent = batteryPercent;
        dialog.setTraceData(&traces.store(), &traces.plotCatalogue(), group);
        dialog.show();
        // open returns false if the window is not shown, or if the dialog does not accept group
        // changes within five seconds. Tests wrap the call in QVERIFY, so no edit starts before
        // the dialog is ready.
        return QTest::qWaitForWindowExposed(&dialog)
            && QTest::qWaitFor([this] { return dialog.acceptsGroupChanges(); }, 5000);
    }

    QPushButton *button(const char *name) const
    {
        // The button is looked up again on each call, so it reflects the widget as it is now.
        return dialog.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    bool enabled(const char *name) const { return button(name)->isEnabled(); }
    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    // The tree has two levels: categories at the top and traces as their children. Only the
    // children are traces, and they come in tree order.
    QList<QTreeWidgetItem *> traceRows() const
    {
        QList<QTreeWidgetItem *> rows;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
                rows << tree->topLevelItem(i)->child(c);
        }
        return rows;
    }
    QTreeWidgetItem *row(int id) const
    {
        for (QTreeWidgetItem *row : traceRows()) {
            // Column 0 stores the trace id under UserRole and the trace's order under UserRole +
            // 1.
            if (row->data(0, Qt::UserRole).toInt() == id)
                return row;
        }
        // A null result means the dialog does not offer that trace; offeredTraces relies on this.
        return nullptr;
    }
    QTreeWidgetItem *category(const QString &name) const
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0) == name)
                return tree->topLevelItem(i);
        }
        return nullptr;
    }
    QList<int> checkedIds() const
    {
        QList<int> ids;
        for (const QTreeWidgetItem *row : traceRows()) {
            // The ids come back in tree order, category by category, not sorted, so the expected
            // lists follow that order too.
            if (row->checkState(0) == Qt::Checked)
                ids << row->data(0, Qt::UserRole).toInt();
        }
        return ids;
    }
    QStringList unitTexts() const
    {
        QStringList texts;
        for (int i = 0; i < unitBox->count(); ++i)
            texts << unitBox->itemText(i);
        return texts;
    }
    QStringList entryNames() const
    {
        QStringList names;
        for (int i = 0; i < groups->count(); ++i)
            names << groups->item(i)->text();
        return names;
    }
    QListWidgetItem *entry(const QString &name) const
    {
        const QList<QListWidgetItem *> found = groups->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    QString currentEntry() const
    {
        return groups->currentItem() ? groups->currentItem()->text() : QStringLiteral("<none>");
    }

    // The line edit of the group entry being named.
    QLineEdit *editor() const
    {
        for (QLineEdit *edit : groups->findChildren<QLineEdit *>()) {
            // Only a visible line edit counts as the open name editor; when none is visible the
            // result is null, so waits can poll for it appearing and disappearing.
            if (edit->isVisible())
                return edit;
        }
        return nullptr;
    }
    // Types a name into the open editor and ends it with a key, as a user does.
    bool name(const QString &text, Qt::Key key = Qt::Key_Return)
    {
        if (!QTest::qWaitFor([this] { return editor() != nullptr; }, 5000))
            return false;
        QLineEdit *edit = editor();
        // Escape leaves the editor's text untouched; any other key first replaces the whole text
        // with the given name.
        if (key != Qt::Key_Escape) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
        }
        QTest::keyClick(edit, key);
        // Return commits from the event queue.
        return QTest::qWaitFor([this] { return editor() == nullptr; }, 5000);
    }

    // A click on a row's colour swatch.
    void clickSwatch(QTreeWidgetItem *row)
    {
        // Column 1 holds the colour swatch. Its centre is computed in viewport coordinates,
        // because tree items are not widgets and clicks must go to the viewport.
        const int x = tree->header()->sectionViewportPosition(1) + tree->columnWidth(1) / 2;
        const int y = tree->visualItemRect(row).center().y();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }

    // The trace settings the dialog edits; open hands its store and plot catalogue to the dialog.
    TraceSettings traces;
    ChartOptionsDialog dialog;
    QListWidget *groups = nullptr;
    QTreeWidget *tree = nullptr;
    QComboBox *unitBox = nullptr;
};

} // namespace

class tst_ChartOptionsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openedOnGroup_data();
    void openedOnGroup();
    void openedOnUserGroup();
    void offeredTraces();
    void checkStatesFollowEachOther();
    void checkEditEnablesSave();
    void unitChoice();
    void moveChangesOrders();
    void resetItemOrder();
    void colourChoice();
    void addCopyRenameRemove();
    void addEndedWithEscape();
    void copyOfNone();
    void namingEndedByClickingAnotherGroup();
    void removeLastAndMiddle();
    void namesWithCommaAndBlankNames();
    void resetDefaultItems();
    void groupChangeAsksForThePreviousGroup();
    void nullCurrentEntryIsIgnored();
    void closeAsksThreeQuestionsInOrder();
    void escapeAsksNothing();
    void chosenGroupIsPlotted();
    void storedKeysAfterSave();
    void buttonSizes();
    void buttonTextsReadable();
    void unitTextsShowWhole();
    void pictures();

private:
    QTemporaryDir m_dir;
};

void tst_ChartOptionsDialog::initTestCase()
{
    // ProgramLook::apply reports problems as text, and an empty text means the look was applied.
    const QString failures = ProgramLook::apply();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    // The temporary directory holds the ini files the storage tests write.
    QVERIFY(m_dir.isValid());
}

void tst_ChartOptionsDialog::openedOnGroup_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("batteryPercent");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<QString>("checkedCategory");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<int>("unit");

    // The Error Flags group lists 904 to 920 and then seven ids beyond 920, 24 ids in all.
    const QList<int> errorFlags = range(904, 920) + QList<int> {922, 923, 925, 926, 928, 929, 930};
    // A unit of -1 means the unit box must be empty, and an empty unit list means its texts are
    // not checked.
    QTest::newRow("none") << -1 << false << QList<int>() << QString() << QStringList() << -1;
    QTest::newRow("PPO2") << 0 << false << range(101, 109) << "PPO2"
                          << QStringList {"Partial Pressure (bar)"} << 6;
    QTest::newRow("Battery volts")
        << 1 << false << range(201, 204) << "Battery" << QStringList {"Voltage (V)"} << 9;
    QTest::newRow("Battery percent") << 1 << true << range(201, 204) << "Battery"
                                     << QStringList {"Battery Charge Percent (%)"} << 9;
    QTest::newRow("Ambient Temperature")
        << 2 << false << QList<int> {401} << "Ambient Temperature"
        << QStringList {QString::fromUtf8("Temperature (°C)")} << 4;
    QTest::newRow("Gas Toxicity") << 3 << false << QList<int> {501, 502, 504} << "Gas Toxicity"
                                  << QStringList() << 11;
    QTest::newRow("Decompression")
        << 4 << false << QList<int> {601} << "Decompression" << QStringList() << -1;
    QTest::newRow("Error Flags") << 5 << false << errorFlags << "Error Flags" << QStringList()
                                 << -1;
}

void tst_ChartOptionsDialog::openedOnGroup()
{
    QFETCH(int, group);
    QFETCH(bool, batteryPercent);
    QFETCH(QList<int>, checked);
    QFETCH(QString, checkedCategory);
    QFETCH(QStringList, units);
    QFETCH(int, unit);

    Harness h;
    QVERIFY(h.open(group, batteryPercent));
    QCOMPARE(h.checkedIds(), checked);
    // A built-in group's traces fall in a single category, so that category is fully checked and
    // every other one is unchecked, not partly checked.
    for (int i = 0; i < h.tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *category = h.tree->topLevelItem(i);
        QCOMPARE(category->checkState(0),
                 category->text(0) == checkedCategory ? Qt::Checked : Qt::Unchecked);
    }
    if (!units.isEmpty())
        QCOMPARE(h.unitTexts(), units);
    if (unit >= 0)
        QCOMPARE(h.unitBox->currentData().toInt(), unit);
    else
        QCOMPARE(h.unitBox->count(), 0);

    // Group -1 opens on the "None" entry, and any other group opens on its own store name.
    QCOMPARE(h.currentEntry(),
             group < 0 ? QStringLiteral("None") : h.traces.store().groupAt(group)->name);
    // Showing a group is no edit, also when the unit box could not offer the group's unit.
    QVERIFY(!h.enabled("saveChangesBtn"));
    QVERIFY(!h.enabled("resetDefaultsBtn"));
    QVERIFY(!h.enabled("renameBtn"));
    QVERIFY(!h.enabled("removeBtn"));
    QVERIFY(h.enabled("addBtn"));
    QVERIFY(h.enabled("copyBtn"));
    // The built-in entries, including None, are shown in italics.
    QCOMPARE(h.groups->currentItem()->font().italic(), true);
    h.dialog.reject();
    // Rejecting the dialog without any edit leaves the current group as it was opened.
    QCOMPARE(h.dialog.m_currentGroup, group);
}

void tst_ChartOptionsDialog::openedOnUserGroup()
{
    Harness h;
    TraceItems &store = h.traces.store();
    // addGroup returns the new group's index in the store, which is then used both for
    // setGroupItems and for opening.
    const int mine = store.addGroup(TraceGroup::UserKind, QStringLiteral("Mine"), -1, 0);
    QVERIFY(store.setGroupItems(mine, {401, 501, 205}, 4));
    store.addGroup(TraceGroup::UserKind, QStringLiteral("Also mine"), -1, 0);
    QVERIFY(h.open(mine));

    // The user entries follow the built-ins in name order, so "Also mine" comes before "Mine" even
    // though it was added later.
    QCOMPARE(h.entryNames(),
             (QStringList {"None", "PPO2", "Battery", "Ambient Temperature", "Gas Toxicity",
                           "Decompression", "Error Flags", "Also mine", "Mine"}));
    QCOMPARE(h.currentEntry(), QStringLiteral("Mine"));
    QVERIFY(!h.groups->currentItem()->font().italic());
    // 205 is no trace the dialog offers, so it is not shown.
    QCOMPARE(h.checkedIds(), (QList<int> {401, 501}));
    QCOMPARE(h.category(QStringLiteral("Ambient Temperature"))->checkState(0), Qt::Checked);
    // Only one Gas Toxicity trace is in the group, so that category is partly checked.
    QCOMPARE(h.category(QStringLiteral("Gas Toxicity"))->checkState(0), Qt::PartiallyChecked);
    // Two units are offered, one for each unit-bearing checked trace, and the group's unit 4 is
    // the one shown.
    QCOMPARE(h.unitBox->count(), 2);
    QCOMPARE(h.unitBox->currentData().toInt(), 4);
    QVERIFY(h.enabled("renameBtn"));
    QVERIFY(h.enabled("removeBtn"));
    // Reset Defaults applies only to built-in groups, so it is disabled for a user group.
    QVERIFY(!h.enabled("resetDefaultsBtn"));

    // Saving the shown selection drops the trace the tree does not list.
    h.row(502)->setCheckState(0, Qt::Checked);
    h.click("saveChangesBtn");
    QCOMPARE(store.groupItemIds(mine), (QList<int> {401, 501, 502}));
}

void tst_ChartOptionsDialog::offeredTraces()
{
    Harness h;
    const int hiddenId = 102;
    // findItem gives a writable catalogue entry; marking it hidden before opening removes it from
    // the tree.
    TraceItems::findItem(h.traces.plotCatalogue(), hiddenId)->hidden = true; // not offered
    QVERIFY(h.open(-1));
    QStringList categories;
    for (int i = 0; i < h.tree->topLevelItemCount(); ++i)
        categories << h.tree->topLevelItem(i)->text(0);
    QCOMPARE(categories,
             (QStringList {"PPO2", "Battery", "Ambient Temperature", "Gas Toxicity",
                           "Decompression", "Error Flags"}));
    QCOMPARE(h.row(hiddenId), nullptr);
    QCOMPARE(h.row(1), nullptr); // the depth trace
    // Rows keep ascending order within their category, and carry the catalogue's colours.
    for (int i = 0; i < h.tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *category = h.tree->topLevelItem(i);
        // The order is allowed to be equal between neighbours; only a decrease would fail the
        // check.
        for (int c = 1; c < category->childCount(); ++c)
            QVERIFY(category->child(c - 1)->data(0, Qt::UserRole + 1).toInt()
                    <= category->child(c)->data(0, Qt::UserRole + 1).toInt());
    }
    // Column 1's background is the trace's swatch and carries the catalogue colour.
    QCOMPARE(h.row(101)->background(1).color(),
             TraceItems::itemColour(h.traces.plotCatalogue(), 101));
}

void tst_ChartOptionsDialog::checkStatesFollowEachOther()
{
    Harness h;
    QVERIFY(h.open(-1));
    QTreeWidgetItem *battery = h.category(QStringLiteral("Battery"));

    // One of Battery's four traces checked makes the category partly checked; all four make it
    // checked, and clearing one makes it partly checked again.
    h.row(202)->setCheckState(0, Qt::Checked);
    QCOMPARE(battery->checkState(0), Qt::PartiallyChecked);
    for (int id : {201, 203, 204})
        h.row(id)->setCheckState(0, Qt::Checked);
    QCOMPARE(battery->checkState(0), Qt::Checked);
    h.row(203)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(battery->checkState(0), Qt::PartiallyChecked);

    // A category row gives its state to all its traces.
    battery->setCheckState(0, Qt::Unchecked);
    // Group -1 starts with nothing checked, so clearing Battery leaves no trace checked anywhere.
    QCOMPARE(h.checkedIds(), QList<int>());
    QCOMPARE(battery->checkState(0), Qt::Unchecked);
    h.category(QStringLiteral("PPO2"))->setCheckState(0, Qt::Checked);
    QCOMPARE(h.checkedIds(), range(101, 109));
    QCOMPARE(h.category(QStringLiteral("PPO2"))->checkState(0), Qt::Checked);
    QCOMPARE(battery->checkState(0), Qt::Unchecked);
    // The unit box follows the checked traces.
    QCOMPARE(h.unitTexts(), QStringList {"Partial Pressure (bar)"});
}

void tst_ChartOptionsDialog::checkEditEnablesSave()
{
    Harness h;
    QVERIFY(h.open(1));
    QVERIFY(!h.enabled("saveChangesBtn"));
    // Unchecking a trace changes the group away from its defaults, which enables both Save Changes
    // and Reset Defaults.
    h.row(204)->setCheckState(0, Qt::Unchecked);
    QVERIFY(h.enabled("saveChangesBtn"));
    QVERIFY(h.enabled("resetDefaultsBtn"));
    // Pending until saved.
    QCOMPARE(h.traces.store().groupItemIds(1), range(201, 204));
    h.click("saveChangesBtn");
    QVERIFY(!h.enabled("saveChangesBtn"));
    QCOMPARE(h.traces.store().groupItemIds(1), range(201, 203));
    // The changed flag is set only after a save, together with the store's new items.
    QVERIFY(h.traces.store().groupAt(1)->changed);
    // Reset Defaults stays enabled because the saved group still differs from its defaults.
    QVERIFY(h.enabled("resetDefaultsBtn"));
}

void tst_ChartOptionsDialog::unitChoice()
{
    Harness h;
    const int mine = h.traces.store().addGroup(TraceGroup::UserKind, QStringLiteral("Mine"), -1, 0);
    QVERIFY(h.traces.store().setGroupItems(mine, {101, 401}, 6));
    QVERIFY(h.open(mine));
    QCOMPARE(h.unitTexts(),
             (QStringList {"Partial Pressure (bar)", QString::fromUtf8("Temperature (°C)")}));
    QCOMPARE(h.unitBox->currentData().toInt(), 6);

    // Index 1 is the temperature unit, so saving stores unit 4 in place of 6.
    h.unitBox->setCurrentIndex(1);
    QVERIFY(h.enabled("saveChangesBtn"));
    h.click("saveChangesBtn");
    QCOMPARE(h.traces.store().groupUnit(mine), 4);

    // Unchecking the trace of the chosen unit moves the unit to the first one left.
    h.row(401)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(h.unitTexts(), QStringList {"Partial Pressure (bar)"});
    h.click("saveChangesBtn");
    QCOMPARE(h.traces.store().groupUnit(mine), 6);
    QCOMPARE(h.traces.store().groupItemIds(mine), QList<int> {101});

    // Flag traces and the deco ceiling offer no unit: the group's unit becomes 0.
    h.row(101)->setCheckState(0, Qt::Unchecked);
    h.row(904)->setCheckState(0, Qt::Checked);
    h.row(601)->setCheckState(0, Qt::Checked);
    // With only unitless traces checked the box is empty, and saving stores 0 for the group's
    // unit.
    QCOMPARE(h.unitBox->count(), 0);
    h.click("saveChangesBtn");
    QCOMPARE(h.traces.store().groupUnit(mine), 0);
    // The ids come out in the tree's order here: the Decompression row comes before the Error
    // Flags row.
    QCOMPARE(h.traces.store().groupItemIds(mine), (QList<int> {601, 904}));
}

void tst_ChartOptionsDialog::moveChangesOrders()
{
    Harness h;
    QVERIFY(h.open(0));
    QTreeWidgetItem *ppo2 = h.category(QStringLiteral("PPO2"));
    QTreeWidgetItem *setpoint = h.row(101);
    // Trace 101 starts first in PPO2, so it can move down but not up, and no order differs from
    // its default yet.
    QCOMPARE(ppo2->indexOfChild(setpoint), 0);

    h.tree->setCurrentItem(setpoint);
    QVERIFY(!h.enabled("moveUpBtn"));
    QVERIFY(h.enabled("moveDownBtn"));
    QVERIFY(!h.enabled("resetDefaultOrderBtn"));
    h.click("moveDownBtn");

    QList<int> idsInOrder;
    for (int c = 0; c < ppo2->childCount(); ++c) {
        // After a move the orders are renumbered 0 to n-1 in the new row order, with no gaps or
        // duplicates.
        QCOMPARE(ppo2->child(c)->data(0, Qt::UserRole + 1).toInt(), c);
        idsInOrder << ppo2->child(c)->data(0, Qt::UserRole).toInt();
    }
    QCOMPARE(idsInOrder, (QList<int> {102, 101, 103, 104, 105, 106, 107, 108, 109}));
    // The current item and selection follow the moved row, so repeated clicks keep moving the same
    // trace.
    QCOMPARE(h.tree->currentItem(), setpoint);
    QVERIFY(setpoint->isSelected());
    QVERIFY(h.enabled("resetDefaultOrderBtn"));
    QVERIFY(h.enabled("saveChangesBtn"));
    QVERIFY(h.enabled("moveUpBtn"));
    // The move keeps the checks.
    QCOMPARE(setpoint->checkState(0), Qt::Checked);

    h.click("moveUpBtn");
    // Moving back restores the default order, which disables Reset Default Order, but Save Changes
    // stays enabled.
    QCOMPARE(ppo2->indexOfChild(setpoint), 0);
    QVERIFY(!h.enabled("resetDefaultOrderBtn"));
    QVERIFY(h.enabled("saveChangesBtn"));

    // A move reaches the plot catalogue when saved.
    h.click("moveDownBtn");
    // Before the save the catalogue still holds 101's old order of 0; the save writes 1 for 101
    // and 0 for 102.
    QCOMPARE(TraceItems::itemOrder(h.traces.plotCatalogue(), 101), 0);
    h.click("saveChangesBtn");
    QCOMPARE(TraceItems::itemOrder(h.traces.plotCatalogue(), 101), 1);
    QCOMPARE(TraceItems::itemOrder(h.traces.plotCatalogue(), 102), 0);
    QVERIFY(!h.enabled("saveChangesBtn"));

    // The last trace of a category goes no further down; a category row does not move.
    h.tree->setCurrentItem(h.row(109));
    QVERIFY(!h.enabled("moveDownBtn"));
    h.tree->setCurrentItem(ppo2);
    QVERIFY(!h.enabled("moveUpBtn"));
    QVERIFY(!h.enabled("moveDownBtn"));
}

void tst_ChartOptionsDialog::resetItemOrder()
{
    Harness h;
    // Order 10 puts trace 201 after the other three Battery traces, at child 3, and enables Reset
    // Default Order as soon as the dialog opens.
    TraceItems::setItemOrder(h.traces.plotCatalogue(), 201, 10);
    QVERIFY(h.open(1));
    QCOMPARE(h.category(QStringLiteral("Battery"))->child(3), h.row(201));
    QVERIFY(h.enabled("resetDefaultOrderBtn"));
    h.click("resetDefaultOrderBtn");
    // The reset writes the default order to the catalogue at once, with no save, and moves the row
    // back to the top without touching the checks.
    QCOMPARE(TraceItems::itemOrder(h.traces.plotCatalogue(), 201),
             TraceItems::findItem(h.traces.plotCatalogue(), 201)->defaultOrder);
    QCOMPARE(h.category(QStringLiteral("Battery"))->child(0), h.row(201));
    QVERIFY(!h.enabled("resetDefaultOrderBtn"));
    QCOMPARE(h.checkedIds(), range(201, 204));
}

void tst_ChartOptionsDialog::colourChoice()
{
    Harness h;
    QVERIFY(h.open(0));
    QTreeWidgetItem *row = h.row(103);
    const QColor before = row->background(1).color();
    const QColor chosen(0x12, 0x34, 0x56);
    ModalResponder responder;
    // The swatch's own colour again: nothing to save.
    responder.when(QStringLiteral("QColorDialog")).run([before](QWidget *dialog) {
        auto *colours = qobject_cast<QColorDialog *>(dialog);
        QCOMPARE(colours->currentColor(), before);
        colours->accept();
    });
    h.clickSwatch(row);
    QTRY_VERIFY(responder.allStepsDone());
    // Accepting the colour the swatch already has is not an edit, so neither Save Changes nor
    // Reset Default Colours is enabled.
    QVERIFY(!h.enabled("saveChangesBtn"));
    QVERIFY(!h.enabled("resetDefaultColorsBtn"));

    responder.when(QStringLiteral("QColorDialog")).run([chosen](QWidget *dialog) {
        auto *colours = qobject_cast<QColorDialog *>(dialog);
        colours->setCurrentColor(chosen);
        colours->accept();
    });
    h.clickSwatch(row);
    QTRY_VERIFY(responder.allStepsDone());
    QCOMPARE(row->background(1).color(), chosen);
    QVERIFY(h.enabled("saveChangesBtn"));
    QVERIFY(h.enabled("resetDefaultColorsBtn"));
    // The chosen colour shows in the swatch at once, but it reaches the catalogue only on save.
    QCOMPARE(TraceItems::itemColour(h.traces.plotCatalogue(), 103), before);
    // A check or a colour does not count as a selection edit.
    QVERIFY(!h.enabled("resetDefaultsBtn"));

    // Cancelling the colour dialog keeps the swatch.
    responder.when(QStringLiteral("QColorDialog")).run([](QWidget *dialog) {
        qobject_cast<QColorDialog *>(dialog)->reject();
    });
    h.clickSwatch(row);
    QTRY_VERIFY(responder.allStepsDone());
    // Rejecting the colour dialog keeps the colour chosen earlier, not the catalogue colour.
    QCOMPARE(row->background(1).color(), chosen);

    h.click("saveChangesBtn");
    QCOMPARE(TraceItems::itemColour(h.traces.plotCatalogue(), 103), chosen);
    QVERIFY(!h.enabled("saveChangesBtn"));

    // Reset Default Colours writes the catalogue and the swatch together, with no save.
    h.click("resetDefaultColorsBtn");
    QCOMPARE(TraceItems::itemColour(h.traces.plotCatalogue(), 103), before);
    QCOMPARE(row->background(1).color(), before);
    QVERIFY(!h.enabled("resetDefaultColorsBtn"));
    QVERIFY(responder.errors().isEmpty());
}

void tst_ChartOptionsDialog::addCopyRenameRemove()
{
    Harness h;
    TraceItems &store = h.traces.store();
    QVERIFY(h.open(0));

    // Add: a user group without traces, current at once.
    h.click("addBtn");
    QVERIFY(h.checkedIds().isEmpty());
    QVERIFY(h.name(QStringLiteral("Mine")));
    QCOMPARE(store.groupCount(), 7);
    QCOMPARE(store.groupAt(6)->name, QStringLiteral("Mine"));
    QVERIFY(store.groupAt(6)->isUserGroup());
    // A new group has no traces, so its unit is 0 until a save stores 4 for the temperature trace.
    QCOMPARE(store.groupUnit(6), 0);
    QCOMPARE(h.currentEntry(), QStringLiteral("Mine"));
    QCOMPARE(h.dialog.m_currentGroup, 6);
    QVERIFY(h.checkedIds().isEmpty());
    QVERIFY(h.enabled("renameBtn"));
    QVERIFY(h.enabled("removeBtn"));
    QVERIFY(!h.enabled("saveChangesBtn"));

    h.row(401)->setCheckState(0, Qt::Checked);
    h.click("saveChangesBtn");
    QCOMPARE(store.groupItemIds(6), QList<int> {401});
    QCOMPARE(store.groupUnit(6), 4);

    // Copy: the same traces and unit under the new name; the tree keeps its checks.
    h.click("copyBtn");
    QCOMPARE(h.checkedIds(), QList<int> {401});
    QVERIFY(h.name(QStringLiteral("Copied")));
    QCOMPARE(store.groupCount(), 8);
    QCOMPARE(store.groupAt(7)->name, QStringLiteral("Copied"));
    QCOMPARE(store.groupItemIds(7), QList<int> {401});
    QCOMPARE(store.groupUnit(7), 4);
    QCOMPARE(h.currentEntry(), QStringLiteral("Copied"));
    QCOMPARE(h.dialog.m_currentGroup, 7);

    // Rename: the user entries are sorted by name.
    h.click("renameBtn");
    QVERIFY(h.name(QStringLiteral("Zed")));
    QCOMPARE(store.groupAt(7)->name, QStringLiteral("Zed"));
    QCOMPARE(h.currentEntry(), QStringLiteral("Zed"));
    // mid(7) skips "None" and the six built-in entries. Renaming to "Zed" sorts it after "Mine".
    QCOMPARE(h.entryNames().mid(7), (QStringList {"Mine", "Zed"}));

    // A built-in group cannot be renamed or removed.
    h.groups->setCurrentItem(h.entry(QStringLiteral("Battery")));
    QVERIFY(!h.enabled("renameBtn"));
    QVERIFY(!h.enabled("removeBtn"));

    // Remove: no question; the group at the same position follows.
    h.groups->setCurrentItem(h.entry(QStringLiteral("Mine")));
    h.click("removeBtn");
    QCOMPARE(store.groupCount(), 7);
    QCOMPARE(store.groupAt(6)->name, QStringLiteral("Zed"));
    QCOMPARE(h.currentEntry(), QStringLiteral("Zed"));
    QCOMPARE(h.dialog.m_currentGroup, 6);
    // The tree shows the remaining current group's traces, which here are the same as the copied
    // ones.
    QCOMPARE(h.checkedIds(), QList<int> {401});
}

void tst_ChartOptionsDialog::addEndedWithEscape()
{
    Harness h;
    QVERIFY(h.open(-1));
    h.click("addBtn");
    // Escape keeps the editor's default name: the group is still added, under "New Group".
    QVERIFY(h.name(QString(), Qt::Key_Escape));
    QCOMPARE(h.traces.store().groupCount(), 7);
    QCOMPARE(h.traces.store().groupAt(6)->name, QStringLiteral("New Group"));
    QCOMPARE(h.currentEntry(), QStringLiteral("New Group"));
    QVERIFY(h.checkedIds().isEmpty());
    // Escape ended the editor, not the dialog.
    QVERIFY(h.dialog.isVisible());
}

void tst_ChartOptionsDialog::copyOfNone()
{
    Harness h;
    QVERIFY(h.open(-1));
    h.click("copyBtn");
    QVERIFY(h.name(QStringLiteral("Nothing")));
    // Copying the None entry adds no group: the store keeps its six groups and the list keeps its
    // seven entries, with none current.
    QCOMPARE(h.traces.store().groupCount(), 6);
    QCOMPARE(h.groups->currentItem(), nullptr);
    QCOMPARE(h.groups->count(), 7);
    QVERIFY(!h.enabled("renameBtn"));
    QVERIFY(!h.enabled("resetDefaultsBtn"));
    // Save with no entry current changes no group.
    h.row(101)->setCheckState(0, Qt::Checked);
    h.click("saveChangesBtn");
    // Only the six built-in groups exist, and none of them has its changed flag set.
    for (int n = 0; n < 6; ++n)
        QVERIFY(!h.traces.store().groupAt(n)->changed);
}

void tst_ChartOptionsDialog::namingEndedByClickingAnotherGroup()
{
    Harness h;
    QVERIFY(h.open(0));
    // The dialog is made the active window and the test waits for that before the editor opens.
    h.dialog.activateWindow();
    QTRY_VERIFY(h.dialog.isActiveWindow());
    h.click("addBtn");
    QTRY_VERIFY(h.editor() != nullptr);
    h.editor()->selectAll();
    QTest::keyClicks(h.editor(), QStringLiteral("Typed"));
    const QRect battery = h.groups->visualItemRect(h.entry(QStringLiteral("Battery")));
    // The click lands on the Battery row in viewport coordinates while the editor is still open.
    QTest::mouseClick(h.groups->viewport(), Qt::LeftButton, Qt::NoModifier, battery.center());

    // The name typed so far makes the group, and the clicked group is shown.
    QTRY_VERIFY(h.editor() == nullptr);
    QCOMPARE(h.traces.store().groupCount(), 7);
    QCOMPARE(h.traces.store().groupAt(6)->name, QStringLiteral("Typed"));
    QTRY_COMPARE(h.currentEntry(), QStringLiteral("Battery"));
    QCOMPARE(h.dialog.m_currentGroup, 1);
    QCOMPARE(h.checkedIds(), range(201, 204));
    // The list then holds None, six built-ins and "Typed".
    QCOMPARE(h.entryNames().size(), 8);
}

void tst_ChartOptionsDialog::removeLastAndMiddle()
{
    Harness h;
    TraceItems &store = h.traces.store();
    for (const char *name : {"A", "B", "C"})
        store.addGroup(TraceGroup::UserKind, QString::fromLatin1(name), -1, 0);
    // A, B and C take indices 6, 7 and 8, so group 8 opens on C.
    QVERIFY(h.open(8));
    QCOMPARE(h.currentEntry(), QStringLiteral("C"));
    // Removing the last entry selects the one before it, B.
    h.click("removeBtn");
    QCOMPARE(h.currentEntry(), QStringLiteral("B"));
    h.groups->setCurrentItem(h.entry(QStringLiteral("A")));
    // Removing A makes B, which moves into A's position, current.
    h.click("removeBtn");
    QCOMPARE(h.currentEntry(), QStringLiteral("B"));
    h.click("removeBtn");
    // With no user group left, the entry just before, Error Flags at index 5, becomes current, and
    // Remove is disabled for it.
    QCOMPARE(h.currentEntry(), QStringLiteral("Error Flags"));
    QCOMPARE(h.dialog.m_currentGroup, 5);
    QCOMPARE(store.groupCount(), 6);
    QVERIFY(!h.enabled("removeBtn"));
}

void tst_ChartOptionsDialog::namesWithCommaAndBlankNames()
{
    Harness h;
    TraceItems &store = h.traces.store();
    QVERIFY(h.open(-1));

    // "," would split the stored group text: it is replaced on add and on rename.
    h.click("addBtn");
    QVERIFY(h.name(QStringLiteral("A,B")));
    // Every comma is replaced by a semicolon, on add and on rename.
    QCOMPARE(store.groupAt(6)->name, QStringLiteral("A;B"));
    QCOMPARE(h.currentEntry(), QStringLiteral("A;B"));
    h.click("renameBtn");
    QVERIFY(h.name(QStringLiteral("C,D,E")));
    QCOMPARE(store.groupAt(6)->name, QStringLiteral("C;D;E"));
    // A stored user group text is the name followed by the unit and the trace ids, all separated
    // by commas, which is why a comma in the name must not survive.
    QCOMPARE(store.userGroupStrings(), QStringList {"C;D;E,0"});

    // A blank or empty name is taken as typed, as any other name, and asks nothing.
    ModalResponder responder;
    h.click("renameBtn");
    QVERIFY(h.name(QStringLiteral("   ")));
    QCOMPARE(store.groupAt(6)->name, QStringLiteral("   "));
    QCOMPARE(h.currentEntry(), QStringLiteral("   "));
    h.click("addBtn");
    QVERIFY(h.name(QString()));
    QCOMPARE(store.groupCount(), 8);
    // An empty name makes a group just like any other name, at the next index, 7.
    QCOMPARE(store.groupAt(7)->name, QString());
    QCOMPARE(h.currentEntry(), QString());
    QCOMPARE(h.dialog.m_currentGroup, 7);
    h.row(401)->setCheckState(0, Qt::Checked);
    h.click("saveChangesBtn");
    QCOMPARE(store.groupItemIds(7), QList<int> {401});

    // Such groups break nothing: their entries are rows of the list that a click picks like any
    // other, and their stored texts read back to the same groups.
    const QRect ppo2 = h.groups->visualItemRect(h.entry(QStringLiteral("PPO2")));
    for (const QString &name : {QStringLiteral("   "), QString()}) {
        const QRect rect = h.groups->visualItemRect(h.entry(name));
        // An entry with a blank or empty name keeps the same row height as a named entry, so it
        // can still be clicked.
        QCOMPARE(rect.height(), ppo2.height());
        QTest::mouseClick(h.groups->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTRY_COMPARE(h.currentEntry(), name);
    }
    QCOMPARE(h.dialog.m_currentGroup, 7);
    // The blank-named group keeps unit 0 and no ids, and the empty-named one keeps unit 4 and
    // trace 401.
    QCOMPARE(store.userGroupStrings(), (QStringList {"   ,0", ",4,401"}));
    const QString file = m_dir.filePath(QStringLiteral("blank-names.ini"));
    {
        QSettings settings(file, QSettings::IniFormat);
        h.traces.write(settings);
    }
    QSettings stored(file, QSettings::IniFormat);
    TraceSettings again;
    again.read(stored);
    // Reading the ini file back restores both groups with their names unchanged, including the
    // empty one.
    QCOMPARE(again.store().groupCount(), 8);
    QCOMPARE(again.store().groupAt(6)->name, QStringLiteral("   "));
    QCOMPARE(again.store().groupAt(7)->name, QString());
    QCOMPARE(again.store().groupItemIds(7), QList<int> {401});
    QCOMPARE(again.store().groupUnit(7), 4);

    QVERIFY(responder.seen().isEmpty());
    QVERIFY(responder.errors().isEmpty());
}

void tst_ChartOptionsDialog::resetDefaultItems()
{
    Harness h;
    // Giving built-in group 3 only trace 501 makes it differ from its defaults before the dialog
    // opens.
    QVERIFY(h.traces.store().setGroupItems(3, {501}, 11));
    QVERIFY(h.open(3));
    QVERIFY(h.enabled("resetDefaultsBtn"));
    h.click("resetDefaultsBtn");
    QCOMPARE(h.checkedIds(), (QList<int> {501, 502, 504}));
    // The reset restores the default traces and clears the changed flag, so there is nothing left
    // to reset or save.
    QVERIFY(!h.traces.store().groupAt(3)->changed);
    QVERIFY(!h.enabled("resetDefaultsBtn"));
    QVERIFY(!h.enabled("saveChangesBtn"));
}

void tst_ChartOptionsDialog::groupChangeAsksForThePreviousGroup()
{
    Harness h;
    QVERIFY(h.open(1));
    h.row(204)->setCheckState(0, Qt::Unchecked);

    ModalResponder responder;
    // The question comes from leaving Battery with a pending edit, so Yes saves Battery before
    // PPO2 is shown.
    responder.when(QStringLiteral("YesNo")).clickButton(QStringLiteral("yesBtn"));
    h.groups->setCurrentItem(h.entry(QStringLiteral("PPO2")));
    QTRY_VERIFY(responder.allStepsDone());
    QCOMPARE(questionsSeen(responder), QStringList {selectionQuestion});
    QCOMPARE(h.traces.store().groupItemIds(1), range(201, 203));
    QCOMPARE(h.traces.store().groupItemIds(0), range(101, 109));
    QCOMPARE(h.checkedIds(), range(101, 109));
    QCOMPARE(h.dialog.m_currentGroup, 0);

    // No keeps the group as it was.
    h.row(101)->setCheckState(0, Qt::Unchecked);
    // No drops the pending PPO2 edit, leaving the store as it was; Battery then shows the
    // selection saved before.
    responder.when(QStringLiteral("YesNo")).clickButton(QStringLiteral("noBtn"));
    h.groups->setCurrentItem(h.entry(QStringLiteral("Battery")));
    QTRY_VERIFY(responder.allStepsDone());
    QCOMPARE(h.traces.store().groupItemIds(0), range(101, 109));
    QCOMPARE(h.checkedIds(), range(201, 203));
    QVERIFY(responder.errors().isEmpty());
}

void tst_ChartOptionsDialog::nullCurrentEntryIsIgnored()
{
    Harness h;
    QVERIFY(h.open(1));
    h.row(204)->setCheckState(0, Qt::Unchecked);
    ModalResponder responder;
    h.groups->setCurrentItem(nullptr);
    QCOMPARE(h.groups->currentItem(), nullptr);
    // No question, nothing shown instead, and the edit is still pending.
    QCOMPARE(h.dialog.m_currentGroup, 1);
    QCOMPARE(h.checkedIds(), range(201, 203));
    QVERIFY(h.enabled("saveChangesBtn"));
    QVERIFY(responder.seen().isEmpty());
}

void tst_ChartOptionsDialog::closeAsksThreeQuestionsInOrder()
{
    Harness h;
    QVERIFY(h.open(0));
    const QColor before = TraceItems::itemColour(h.traces.plotCatalogue(), 402);
    const QColor chosen(0xab, 0xcd, 0xef);

    // There are three kinds of pending edit: a selection change in PPO2, an order change in
    // Battery and a colour change on trace 401.
    h.row(109)->setCheckState(0, Qt::Unchecked);
    h.tree->setCurrentItem(h.row(201));
    h.click("moveDownBtn");
    ModalResponder responder;
    responder.when(QStringLiteral("QColorDialog")).run([chosen](QWidget *dialog) {
        auto *colours = qobject_cast<QColorDialog *>(dialog);
        colours->setCurrentColor(chosen);
        colours->accept();
    });
    h.clickSwatch(h.row(401));
    QTRY_VERIFY(responder.allStepsDone());
    // Changing trace 401's swatch leaves the catalogue colour of trace 402 unchanged.
    QCOMPARE(before, TraceItems::itemColour(h.traces.plotCatalogue(), 402));

    // Yes to the selection, No to the order, Yes to the colours.
    responder.when(QStringLiteral("YesNo")).clickButton(QStringLiteral("yesBtn"));
    responder.when(QStringLiteral("YesNo")).clickButton(QStringLiteral("noBtn"));
    responder.when(QStringLiteral("YesNo")).clickButton(QStringLiteral("yesBtn"));
    h.click("closeBtn");
    QTRY_VERIFY(responder.allStepsDone());
    QTRY_VERIFY(!h.dialog.isVisible());
    // Closing after the questions accepts the dialog, even though one answer was No.
    QCOMPARE(h.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(questionsSeen(responder),
             (QStringList {selectionQuestion, orderQuestion, coloursQuestion}));
    QCOMPARE(h.traces.store().groupItemIds(0), range(101, 108));
    // The No to the order question keeps trace 201 at order 0.
    QCOMPARE(TraceItems::itemOrder(h.traces.plotCatalogue(), 201), 0);
    QCOMPARE(TraceItems::itemColour(h.traces.plotCatalogue(), 401), chosen);
    QCOMPARE(h.dialog.m_currentGroup, 0);
    QVERIFY(responder.errors().isEmpty());
}

void tst_ChartOptionsDialog::escapeAsksNothing()
{
    Harness h;
    QVERIFY(h.open(1));
    h.row(201)->setCheckState(0, Qt::Unchecked);
    h.tree->setCurrentItem(h.row(202));
    h.click("moveUpBtn");
    ModalResponder responder;
    QTest::keyClick(&h.dialog, Qt::Key_Escape);
    QTRY_VERIFY(!h.dialog.isVisible());
    // Escape rejects the dialog without asking anything and discards every pending edit.
    QCOMPARE(h.dialog.result(), int(QDialog::Rejected));
    QVERIFY(responder.seen().isEmpty());
    QCOMPARE(h.traces.store().groupItemIds(1), range(201, 204));
    // The move of 202 is discarded too, so it keeps order 1.
    QCOMPARE(TraceItems::itemOrder(h.traces.plotCatalogue(), 202), 1);
    QCOMPARE(h.dialog.m_currentGroup, 1);
}

void tst_ChartOptionsDialog::chosenGroupIsPlotted()
{
    // The dialog edits the chart window's own store and catalogue; the group shown last is the
    // one the chart plots.
    Window window;
    ChartOptionsDialog dialog;
    dialog.setTraceData(&window.store, &window.catalogue, -1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(dialog.acceptsGroupChanges());
    auto *groups = dialog.findChild<QListWidget *>(QStringLiteral("traceGroups"));
    // Row 0 is the None entry, so row 2 is Battery, which is store group 1.
    groups->setCurrentRow(2); // Battery
    auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("traceItems"));
    QTreeWidgetItem *battery = tree->findItems(QStringLiteral("Battery"), Qt::MatchExactly).first();
    battery->child(3)->setCheckState(0, Qt::Unchecked);
    // The id is read from the row that was unchecked, so the expected list does not depend on the
    // row order.
    const int droppedId = battery->child(3)->data(0, Qt::UserRole).toInt();
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("saveChangesBtn")),
                      Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("closeBtn")), Qt::LeftButton);
    QCOMPARE(dialog.m_currentGroup, 1);

    const SyntheticDive dive = SyntheticDive::generate(600, 2);
    // The chart is plotted with whichever group the dialog left current.
    window.plot(&dive, dialog.m_currentGroup);
    QList<int> plotted;
    for (const PlotEntry &entry : window.chart.finalEntries()) {
        // Entries on the depth axis are left out; only trace entries are compared.
        if (!entry.onDepthAxis)
            plotted << entry.traceId;
    }
    // The plot's entry order does not matter, so the ids are sorted before they are compared.
    std::sort(plotted.begin(), plotted.end());
    QList<int> expected = range(201, 204);
    expected.removeOne(droppedId);
    QCOMPARE(plotted, expected);
}

void tst_ChartOptionsDialog::storedKeysAfterSave()
{
    Harness h;
    QVERIFY(h.open(1));
    h.row(204)->setCheckState(0, Qt::Unchecked);
    h.click("saveChangesBtn");
    h.click("addBtn");
    QVERIFY(h.name(QStringLiteral("Mine")));
    h.row(401)->setCheckState(0, Qt::Checked);
    h.row(501)->setCheckState(0, Qt::Checked);
    h.tree->setCurrentItem(h.row(502));
    h.click("moveUpBtn");
    h.click("saveChangesBtn");
    h.click("closeBtn");
    QTRY_VERIFY(!h.dialog.isVisible());
    h.traces.setSecondaryGroup(h.dialog.m_currentGroup);

    const QString file = m_dir.filePath(QStringLiteral("stored.ini"));
    {
        QSettings settings(file, QSettings::IniFormat);
        // A user group key that is not part of the current settings is written first, to check
        // that writing leaves no such key behind.
        settings.setValue(QStringLiteral("Settings/TraceGroups/User007"), QStringLiteral("Gone,0"));
        h.traces.write(settings);
    }

    QSettings stored(file, QSettings::IniFormat);
    QStringList groupKeys;
    int colourKeys = 0;
    int orderKeys = 0;
    // Colours must be stored as a '#' followed by six lower-case hexadecimal digits.
    const QRegularExpression colourName(QStringLiteral("^#[0-9a-f]{6}$"));
    for (const QString &key : stored.allKeys()) {
        const QString value = stored.value(key).toString();
        if (key.startsWith(QStringLiteral("Settings/TraceColours/"))) {
            ++colourKeys;
            QVERIFY2(colourName.match(value).hasMatch(), qPrintable(key + ' ' + value));
        } else if (key.startsWith(QStringLiteral("Settings/TraceOrder/"))) {
            ++orderKeys;
            bool number = false;
            // toInt reports through its flag whether the whole value parsed as a number.
            value.toInt(&number);
            QVERIFY2(number, qPrintable(key + ' ' + value));
        } else {
            groupKeys << key + QLatin1Char('=') + value;
        }
    }
    QCOMPARE(colourKeys, 97);
    QCOMPARE(orderKeys, 97);
    groupKeys.sort();
    // Apart from colours and orders, only three keys remain: the secondary group, the one built-in
    // group that changed, and the single user group. The stale user key is gone.
    QCOMPARE(groupKeys,
             (QStringList {"Settings/Secondary Trace Group=6",
                           "Settings/TraceGroups/PreDefined000=1,9,201,202,203",
                           "Settings/TraceGroups/User000=Mine,4,401,501"}));
    // Moving 502 up swapped it with 501, so 502 is stored with order 0 and 501 with order 1.
    QCOMPARE(stored.value(QStringLiteral("Settings/TraceOrder/502")).toString(),
             QStringLiteral("0"));
    QCOMPARE(stored.value(QStringLiteral("Settings/TraceOrder/501")).toString(),
             QStringLiteral("1"));

    // Read back into a fresh object: the same groups, orders and secondary group.
    TraceSettings again;
    again.read(stored);
    QCOMPARE(again.secondaryGroup(), 6);
    QCOMPARE(again.store().groupCount(), 7);
    for (int n = 0; n < 7; ++n) {
        // toString and the changed flag together cover a group's name, unit and traces, and
        // whether it differs from its defaults.
        QCOMPARE(again.store().groupAt(n)->toString(), h.traces.store().groupAt(n)->toString());
        QCOMPARE(again.store().groupAt(n)->changed, h.traces.store().groupAt(n)->changed);
    }
    // Catalogue entries are compared by position, so reading the settings back must keep the
    // catalogue's order.
    for (int i = 0; i < again.plotCatalogue().size(); ++i) {
        QCOMPARE(again.plotCatalogue().at(i)->order, h.traces.plotCatalogue().at(i)->order);
        QCOMPARE(again.plotCatalogue().at(i)->colour, h.traces.plotCatalogue().at(i)->colour);
    }
}

void tst_ChartOptionsDialog::buttonSizes()
{
    Harness h;
    QVERIFY(h.open(0));
    // The minimum width is the larger of 150 and the Reset Default Colours hint plus 5: a hint of
    // 170 gives 175, and a hint of 120 gives 150. QTRY allows for the sizes being set after the
    // dialog is shown.
    QTRY_COMPARE(h.button("addBtn")->minimumSize().width(),
                 qMax(150, h.button("resetDefaultColorsBtn")->sizeHint().width() + 5));
    for (const char *name : {"addBtn", "copyBtn", "renameBtn", "removeBtn", "resetDefaultsBtn",
                             "resetDefaultOrderBtn", "resetDefaultColorsBtn", "saveChangesBtn"}) {
        QCOMPARE(h.button(name)->minimumSize(), h.button("addBtn")->minimumSize());
        QVERIFY(h.button(name)->minimumHeight() >= 40);
    }
    // The move buttons' container takes the same minimum size as the other buttons.
    QCOMPARE(h.dialog.findChild<QWidget *>(QStringLiteral("moveItem"))->minimumSize(),
             h.button("addBtn")->minimumSize());
}

// Every button's text reads against its white or yellow face, enabled or not (WCAG contrast of
// its colour, and of what is drawn): Save Changes is disabled until an edit and enabled after.
void tst_ChartOptionsDialog::buttonTextsReadable()
{
    Harness h;
    QVERIFY(h.open(0));
    QStringList unreadable;
    int measured = 0;
    const auto measure = [&](const QString &when) {
        const QImage picture = h.dialog.grab().toImage();
        for (const QPushButton *button : h.dialog.findChildren<QPushButton *>()) {
            // Hidden buttons and buttons without text are skipped, so only visible captions are
            // measured.
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            const QRect area(button->mapTo(&h.dialog, QPoint(0, 0)), button->size());
            // The face is the most common colour in the button's area of the grabbed picture, not
            // a palette colour.
            const QColor face = Legibility::dominantColour(picture, area);
            const QColor text = button->palette().color(
                button->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
            const double contrast = Legibility::contrastRatio(text, face);
            // What is drawn: the thin strokes of the application font come out lighter than
            // their colour, but the cores of the letters reach the ratio too.
            const int drawn = Legibility::pixelsContrasting(picture, area, face, 4.5);
            ++measured;
            if (contrast < 4.5 || drawn == 0)
                unreadable << QStringLiteral("%1 %2: %3 on %4, %5:1, %6 pixels reach 4.5:1")
                                  .arg(button->objectName(), when, text.name(), face.name())
                                  .arg(contrast, 0, 'f', 2)
                                  .arg(drawn);
        }
    };
    QVERIFY(!h.enabled("saveChangesBtn"));
    measure(QStringLiteral("before an edit"));
    h.row(101)->setCheckState(0, Qt::Unchecked);
    QVERIFY(h.enabled("saveChangesBtn"));
    measure(QStringLiteral("after an edit"));
    // The two passes must together measure at least 18 buttons, so a missing pass or missing
    // buttons cannot pass unnoticed.
    QVERIFY(measured >= 18);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
}

// The axis-units box shows each unit's whole name beside its arrow, in every group, also after
// a change of traces has added a longer one.
void tst_ChartOptionsDialog::unitTextsShowWhole()
{
    Harness h;
    const int mine = h.traces.store().addGroup(TraceGroup::UserKind, QStringLiteral("Mine"), -1, 0);
    QVERIFY(h.traces.store().setGroupItems(mine, {401}, 4));
    QVERIFY(h.open(mine));
    // Checking 101 adds the partial pressure unit to the group's temperature unit, so the box
    // offers at least two units.
    h.row(101)->setCheckState(0, Qt::Checked);
    QVERIFY(h.unitBox->count() >= 2);

    QStringList cut;
    int shown = 0;
    const auto check = [&](const QString &group) {
        for (int i = 0; i < h.unitBox->count(); ++i) {
            h.unitBox->setCurrentIndex(i);
            QStyleOptionComboBox option;
            option.initFrom(h.unitBox);
            option.currentText = h.unitBox->currentText();
            option.editable = h.unitBox->isEditable();
            // The edit field is the part of the box left for text beside the arrow, according to
            // the current style.
            const QRect field = h.unitBox->style()->subControlRect(
                QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, h.unitBox);
            const int needed = h.unitBox->fontMetrics().horizontalAdvance(option.currentText);
            ++shown;
            // Text that needs more pixels than the field's width would be cut off, so it is
            // recorded together with both widths.
            if (needed > field.width())
                cut << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                           .arg(group, option.currentText)
                           .arg(needed)
                           .arg(field.width());
        }
    };
    check(QStringLiteral("Mine"));
    h.click("saveChangesBtn"); // so that moving to another group asks nothing
    for (int g = 0; g < h.groups->count(); ++g) {
        h.groups->setCurrentRow(g);
        // Events are processed so the dialog can rebuild the unit box for the new group before it
        // is measured.
        QCoreApplication::processEvents();
        check(h.currentEntry());
    }
    // More than two shown makes sure the walk over the groups measured more than just the first
    // group's units.
    QVERIFY(shown > 2);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("\n   "))));
}

void tst_ChartOptionsDialog::pictures()
{
    Harness h;
    const int mine = h.traces.store().addGroup(TraceGroup::UserKind, QStringLiteral("Mine"), -1, 0);
    QVERIFY(h.traces.store().setGroupItems(mine, {101, 201, 401, 904}, 6));
    QVERIFY(h.open(0));
    // The dialog is given a fixed size so that every saved picture has the same layout.
    h.dialog.resize(777, 797);
    // An empty result from WidgetPicture::save counts as a failure.
    QVERIFY(!WidgetPicture::save(&h.dialog, QStringLiteral("chartoptions-ppo2")).isEmpty());
    h.groups->setCurrentItem(h.entry(QStringLiteral("Mine")));
    // The second picture shows the user group with trace 201 current in the tree.
    h.tree->setCurrentItem(h.row(201));
    QVERIFY(!WidgetPicture::save(&h.dialog, QStringLiteral("chartoptions-user")).isEmpty());
}

QTEST_MAIN(tst_ChartOptionsDialog)
#include "tst_chartoptionsdialog.moc"
