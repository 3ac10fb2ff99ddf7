/*
 * Edits the chart's trace groups and the traces' colours and order. The group list shows the
 * store's built-in groups, then the user groups, and each entry carries its built-in flag and
 * store position as item data. The tree lists each visible trace under its category row, with a
 * check for membership of the current group and a colour swatch in column 1. Three flags record
 * unsaved selection, colour and order changes; they enable the save button and drive the questions
 * asked on switching group and on closing. Adding, copying and renaming go through an in-place
 * editor whose close reaches TraceGroupEditEnd, which updates the store and refills the list.
 * setTraceData must run before any other use, since the slots dereference the store and catalogue
 * it sets.
 */
#include "diveview/chartoptionsdialog.h"

#include "core/displayoptions.h"
#include "core/settingswriter.h"
#include "diveview/chartoptionsform.h"
#include "diveview/tracegroup.h"
#include "diveview/traceitem.h"
#include "diveview/traceitems.h"
#include "widgets/dialogstyle.h"
#include "widgets/questionanswer.h"
#include "widgets/yesno.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Written through SettingsWriter in the destructor and read back with QSettings on each show.
const QString geometryKey = QStringLiteral("Settings/Geometry Chart Options");

// Data of the group list's entries: whether the entry is "None" or a built-in group, and the
// group's position in the store.
constexpr int builtInRole = Qt::UserRole;
constexpr int groupRole = Qt::UserRole + 1;
// Data of the trace tree's rows, column 0: the trace id (0 on a category row) and its order.
constexpr int idRole = Qt::UserRole;
constexpr int orderRole = Qt::UserRole + 1;

// Unit types the combo treats specially. Depth-axis traces and unit 0 are left out, and the
// no-units type gets its own text.
constexpr int depthAxisUnit = 2;
constexpr int noUnits = 18;
// Delay before group changes prompt or reload, so selections made while the dialog is being filled
// pass silently.
constexpr int initDelayMs = 100;

// Title bar only and a fixed size, for the yes/no questions.
const Qt::WindowFlags questionFlags
    = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;

const char moveItemStyle[] = "QWidget {background-color: rgb(255,255,255);color: rgb(0,0,0);}";
const char arrowStyle[] = "QPushButton {border: none;background-color: rgb(255,255,255)}";
const char comboStyle[]
    = "QComboBox {background-color: white;border:none;padding: 1px 18px 1px 10px;min-width: "
      "6em;font: normal 10pt 'OpenSans-Light';color: rgb(97, 97, 97);}QComboBox::down-arrow "
      "{image: url(:/Images/dropdownarrow.png)}QComboBox::drop-down {subcontrol-origin: "
      "padding;subcontrol-position: top right;width: 35px;border-left-width: "
      "1px;border-left-color: "
      "darkgray;border-left-style: solid;border-top-right-radius: 3px;border-bottom-right-radius: "
      "3px;}QComboBox QAbstractItemView {min-height: 100px;padding-left: 10px;border: "
      "none;selection-color: black;font: normal 10pt 'OpenSans-Light'}";

// The group an entry points at; -1 for "None" and for an entry still being named.
int entryGroup(const QListWidgetItem *entry)
{
    if (!entry)
        return -1;
    const QVariant group = entry->data(groupRole);
    return group.isValid() ? group.toInt() : -1;
}

// Category rows carry id 0, so any non-zero id marks a trace row.
bool isTraceRow(const QTreeWidgetItem *row)
{
    return row && row->data(0, idRole).toInt() != 0;
}

int rowId(const QTreeWidgetItem *row)
{
    return row->data(0, idRole).toInt();
}

int rowOrder(const QTreeWidgetItem *row)
{
    return row->data(0, orderRole).toInt();
}

// The swatch colour is stored as column 1's background brush; the delegate paints it and the save
// and reset code reads it back.
QColor swatchColour(const QTreeWidgetItem *row)
{
    return row->background(1).color();
}

// Blocks an object's signals for a scope and restores the earlier state afterwards.
class SignalBlock
{
public:
    // Keeps the earlier state, so nested blocks on one object restore correctly.
    explicit SignalBlock(QObject *object) : m_object(object), m_was(object->blockSignals(true)) { }
    ~SignalBlock() { m_object->blockSignals(m_was); }
    SignalBlock(const SignalBlock &) = delete;
    SignalBlock &operator=(const SignalBlock &) = delete;

private:
    QObject *m_object;
    bool m_was;
};

// Makes a combo box wide enough to show its longest entry whole beside its arrow. Its style
// sheet's padding leaves less room on the right than the arrow takes, and the box otherwise
// takes its width from the entries it had when first shown.
void fitToItems(QComboBox *combo)
{
    combo->ensurePolished();
    const QFontMetrics metrics(combo->font());
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    // A wide trial rect is used: its width minus the edit field's width is the space the arrow and
    // padding take. If a 1000 px box has a 960 px field, they take 40 px, so a widest entry of 120
    // px gives a minimum of 160.
    option.rect = QRect(0, 0, 1000, std::max(combo->height(), combo->sizeHint().height()));
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    combo->setMinimumWidth(widest + option.rect.width() - field.width());
}

} // namespace

void MyColourDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    // Only the colour column is custom. Its cell is filled with the background colour, 2 px in
    // from the top and bottom, and no text or selection highlight is drawn.
    if (index.column() != 1) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect swatch = option.rect.adjusted(0, 2, 0, -2);
    painter->fillRect(swatch, index.data(Qt::BackgroundRole).value<QBrush>().color());
}

ChartOptionsDialog::ChartOptionsDialog(QWidget *parent) : QDialog(parent), ui(new ChartOptionsForm)
{
    ui->setupUi(this);
    setStyleSheet(DialogStyle::optionsDialog());
    for (QPushButton *button :
         {ui->closeBtn, ui->addBtn, ui->copyBtn, ui->renameBtn, ui->removeBtn, ui->resetDefaultsBtn,
          ui->resetDefaultColorsBtn, ui->resetDefaultOrderBtn})
        button->setProperty("BtnWhiteNoIcon", true);
    ui->saveChangesBtn->setProperty("BtnYellowNoIcon", true);
    ui->moveItem->setStyleSheet(QString::fromLatin1(moveItemStyle));
    ui->moveUpBtn->setStyleSheet(QString::fromLatin1(arrowStyle));
    ui->moveDownBtn->setStyleSheet(QString::fromLatin1(arrowStyle));
    ui->primaryUnitCombo->setStyleSheet(QString::fromLatin1(comboStyle));

    ui->traceItems->setItemDelegate(new MyColourDelegate(ui->traceItems));
    // The group buttons stay off until setTraceData supplies a store to act on.
    for (QPushButton *button : {ui->addBtn, ui->copyBtn, ui->renameBtn, ui->removeBtn})
        button->setEnabled(false);

    // The delegate's closeEditor marks the end of naming, whether or not the edit was committed.
    connect(ui->traceGroups->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            &ChartOptionsDialog::TraceGroupEditEnd);
    // After the slot connected by name, so a row's change is counted before the checks follow.
    connect(ui->traceItems, &QTreeWidget::itemChanged, this, &ChartOptionsDialog::updateChecks);
}

ChartOptionsDialog::~ChartOptionsDialog()
{
    SettingsWriter().settings().setValue(geometryKey, saveGeometry());
    // The lists outlive this part of the dialog; an editor still open when they go would
    // otherwise report its end to a dialog that is no longer there.
    disconnect(ui->traceGroups->itemDelegate(), nullptr, this, nullptr);
    disconnect(ui->traceItems, nullptr, this, nullptr);
    delete ui;
}

void ChartOptionsDialog::setTraceData(TraceItems *store, QList<TraceItem *> *plotCatalogue,
                                      int currentGroup)
{
    // The dialog keeps these pointers, and every later fill, save and reset reads and writes
    // through them.
    m_traceStore = store;
    m_plotCatalogue = plotCatalogue;
    m_currentGroup = currentGroup;
    fillGroupList();
    fillItemTree();
    ui->addBtn->setEnabled(true);
    ui->copyBtn->setEnabled(true);

    // The current group is found by its stored position; only an entry that carries group data can
    // match.
    for (int row = 0; row < ui->traceGroups->count(); ++row) {
        QListWidgetItem *entry = ui->traceGroups->item(row);
        if (entryGroup(entry) == m_currentGroup && entry->data(groupRole).isValid()) {
            // The group-change slot leaves this alone: m_initFinished is still false.
            ui->traceGroups->setCurrentItem(entry);
            showGroupItems();
            break;
        }
    }
    // Filling can mark the selection changed, because the unit combo may adopt a new unit, so the
    // flag is cleared once the initial state is shown.
    m_selectionChanged = false;
    updateButtons();
    QTimer::singleShot(initDelayMs, this, &ChartOptionsDialog::initFinished);
}

bool ChartOptionsDialog::event(QEvent *event)
{
    // On each layout request, every action button and the move box get one shared minimum size.
    // Its width is the largest hint width plus 5, at least 150; its height is the largest hint
    // height, at least 40. Hints of 160x30 and 90x36 give 165x40.
    if (event->type() == QEvent::LayoutRequest) {
        const QList<QPushButton *> buttons = {ui->addBtn,
                                              ui->copyBtn,
                                              ui->renameBtn,
                                              ui->removeBtn,
                                              ui->resetDefaultsBtn,
                                              ui->resetDefaultOrderBtn,
                                              ui->resetDefaultColorsBtn,
                                              ui->saveChangesBtn};
        int width = 0;
        int height = 0;
        for (const QPushButton *button : buttons) {
            const QSize hint = button->sizeHint();
            width = qMax(width, hint.width());
            height = qMax(height, hint.height());
        }
        const QSize minimum(qMax(width + 5, 150), qMax(height, 40));
        for (QPushButton *button : buttons)
            button->setMinimumSize(minimum);
        ui->moveItem->setMinimumSize(minimum);
    }
    return QDialog::event(event);
}

void ChartOptionsDialog::showEvent(QShowEvent *)
{
    QSettings settings;
    restoreGeometry(settings.value(geometryKey).toByteArray());
}

// --- Filling ---------------------------------------------------------------------------------

void ChartOptionsDialog::fillGroupList()
{
    // User groups are sorted by their entry strings and listed after the built-in ones, which keep
    // the store's order.
    QStringList userEntries = m_traceStore->userGroupEntries();
    std::sort(userEntries.begin(), userEntries.end());

    {
        // Signals are off while the list is rebuilt, so clearing and selecting do not run the
        // group-change slot or ask about saving.
        SignalBlock block(ui->traceGroups);
        // A refill ends any naming: its entry goes with the list.
        m_namingEntry = nullptr;
        m_addingGroup = m_copyingGroup = m_renamingGroup = false;
        ui->traceGroups->clear();
        const auto addEntries = [this](const QStringList &entries) {
            for (const QString &text : entries) {
                QString name;
                int group = -1;
                bool builtIn = false;
                // Entries the store cannot parse are left out of the list.
                if (!TraceItems::parseGroupEntry(text, &name, &group, &builtIn))
                    continue;
                auto *entry = new QListWidgetItem(name, ui->traceGroups);
                entry->setData(builtInRole, builtIn);
                entry->setData(groupRole, group);
                if (builtIn) {
                    QFont font = entry->font();
                    font.setItalic(true);
                    entry->setFont(font);
                }
            }
        };
        addEntries(m_traceStore->preDefinedGroupEntries());
        addEntries(userEntries);

        // Add, copy, rename and remove set m_groupToSelect to the store's answer. The entry at
        // that position becomes current, and its traces are shown.
        if (m_groupToSelect != -1) {
            for (int row = 0; row < ui->traceGroups->count(); ++row) {
                if (entryGroup(ui->traceGroups->item(row)) == m_groupToSelect) {
                    ui->traceGroups->setCurrentRow(row);
                    break;
                }
            }
            m_currentGroup = m_groupToSelect;
            showGroupItems();
            m_groupToSelect = -1;
        }
        // The checks shown now match the store, whatever the unit combo did while they were
        // loaded.
        m_selectionChanged = false;
        updateButtons();
    }
}

void ChartOptionsDialog::fillItemTree()
{
    // Blocked so that building rows marks nothing as changed and runs no check cascade.
    SignalBlock block(ui->traceItems);
    ui->traceItems->clear();
    ui->traceItems->header()->hide();
    int category = 0;
    int id = 0;
    QString name;
    QColor colour;
    int order = 0;
    bool hidden = false;
    // The walk ends when itemAt returns false; entries with category 0, or marked hidden, get no
    // row.
    for (int index = 0; TraceItems::itemAt(*m_plotCatalogue, index, &category, &id, &name, &colour,
                                           &order, &hidden);
         ++index) {
        if (category == 0 || hidden)
            continue;
        addTraceRow(category, id, name, colour, order);
    }
    ui->traceItems->resizeColumnToContents(0);
}

void ChartOptionsDialog::addTraceRow(int category, int id, const QString &name,
                                     const QColor &colour, int order)
{
    const QString categoryName = TraceItems::categoryName(category);
    // Category rows are found by their display name and made on first use, with id 0, no check and
    // a white swatch cell.
    QTreeWidgetItem *categoryRow = nullptr;
    for (int i = 0; i < ui->traceItems->topLevelItemCount(); ++i) {
        if (ui->traceItems->topLevelItem(i)->text(0) == categoryName) {
            categoryRow = ui->traceItems->topLevelItem(i);
            break;
        }
    }
    if (!categoryRow) {
        categoryRow = new QTreeWidgetItem(ui->traceItems);
        categoryRow->setText(0, categoryName);
        categoryRow->setData(0, idRole, 0);
        categoryRow->setCheckState(0, Qt::Unchecked);
        categoryRow->setBackground(1, QBrush(Qt::white));
        categoryRow->setExpanded(true);
    }

    auto *row = new QTreeWidgetItem;
    row->setText(0, name);
    row->setText(1, QString());
    row->setBackground(1, QBrush(colour));
    row->setData(0, idRole, id);
    row->setData(0, orderRole, order);
    row->setCheckState(0, Qt::Unchecked);

    // A row goes in front of the first child whose order is above its own, provided the child
    // before it is below. Orders 1, 3, 5 take a 4 at position 2 and a 0 at the front. An order
    // equal to an existing one fits no gap and goes to the end.
    int previous = -1;
    for (int i = 0; i < categoryRow->childCount(); ++i) {
        const int current = rowOrder(categoryRow->child(i));
        if (previous < order && order < current) {
            categoryRow->insertChild(i, row);
            return;
        }
        previous = current;
    }
    categoryRow->addChild(row);
}

QList<QTreeWidgetItem *> ChartOptionsDialog::traceRows() const
{
    // Trace rows only, category by category in display order; category rows are skipped.
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < ui->traceItems->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *category = ui->traceItems->topLevelItem(i);
        for (int c = 0; c < category->childCount(); ++c) {
            if (isTraceRow(category->child(c)))
                rows.append(category->child(c));
        }
    }
    return rows;
}

void ChartOptionsDialog::showGroupItems()
{
    // Signals are off, so setting checks neither marks the selection changed nor runs
    // updateChecks; the category states are therefore worked out by hand below.
    SignalBlock block(ui->traceItems);
    for (int i = 0; i < ui->traceItems->topLevelItemCount(); ++i)
        ui->traceItems->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    const QList<QTreeWidgetItem *> rows = traceRows();
    for (QTreeWidgetItem *row : rows)
        row->setCheckState(0, Qt::Unchecked);

    const int group = entryGroup(ui->traceGroups->currentItem());
    const QList<int> ids = m_traceStore->groupItemIds(group);
    for (QTreeWidgetItem *row : rows) {
        if (ids.contains(rowId(row)))
            row->setCheckState(0, Qt::Checked);
    }

    for (int i = 0; i < ui->traceItems->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = ui->traceItems->topLevelItem(i);
        int checked = 0;
        bool some = false;
        for (int c = 0; c < category->childCount(); ++c) {
            const Qt::CheckState state = category->child(c)->checkState(0);
            checked += state == Qt::Checked ? 1 : 0;
            some = some || state != Qt::Unchecked;
        }
        // All children checked gives Checked; some gives a partly checked state; none, or no
        // children at all, gives Unchecked.
        Qt::CheckState state = Qt::Unchecked;
        if (category->childCount() > 0 && checked == category->childCount())
            state = Qt::Checked;
        else if (some)
            state = Qt::PartiallyChecked;
        category->setCheckState(0, state);
    }

    // The group's primary unit comes from the store, and the combo then lists only the units of
    // the checked traces.
    m_primaryUnit = m_traceStore->groupUnit(group);
    updateUnitCombo();
}

void ChartOptionsDialog::updateUnitCombo()
{
    // Entries follow the tree order of the checked traces, one per distinct text, with the unit
    // type as data; two unit types with the same text share the first one's entry.
    QList<int> ids;
    for (const QTreeWidgetItem *row : traceRows()) {
        if (row->checkState(0) == Qt::Checked)
            ids.append(rowId(row));
    }

    // Blocked so that rebuilding the combo and setting its index do not reach the unit slot.
    SignalBlock block(ui->primaryUnitCombo);
    ui->primaryUnitCombo->clear();
    const bool metric = DisplayOptions::instance().unitsSI();
    for (int id : ids) {
        const TraceItem *item = TraceItems::findItem(*m_plotCatalogue, id);
        const int unit = item ? item->unitType : 0;
        if (unit == 0 || unit == depthAxisUnit)
            continue;
        const QString text = unit == noUnits
            ? tr("No Units")
            : tr("%1 (%2)").arg(quantityName(unit, metric, m_batteryPercent),
                                unitSymbol(unit, metric, m_batteryPercent));
        if (ui->primaryUnitCombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            ui->primaryUnitCombo->addItem(text, unit);
    }

    if (ui->primaryUnitCombo->count() > 0) {
        const int match = ui->primaryUnitCombo->findData(m_primaryUnit);
        if (match >= 0) {
            ui->primaryUnitCombo->setCurrentIndex(match);
        } else {
            ui->primaryUnitCombo->setCurrentIndex(0);
            const int first = ui->primaryUnitCombo->itemData(0).toInt();
            if (first != m_primaryUnit) {
                m_primaryUnit = first;
                m_selectionChanged = true;
            }
        }
    } else if (m_primaryUnit != 0) {
        m_primaryUnit = 0;
        m_selectionChanged = true;
    }
    fitToItems(ui->primaryUnitCombo);
}

void ChartOptionsDialog::updateButtons()
{
    const QListWidgetItem *entry = ui->traceGroups->currentItem();
    // The entry being named has builtInRole false, so it counts as a user entry here.
    const bool userEntry = entry && !entry->data(builtInRole).toBool();
    ui->removeBtn->setEnabled(userEntry);
    ui->renameBtn->setEnabled(userEntry);
    ui->saveChangesBtn->setEnabled(m_selectionChanged || m_coloursChanged || m_orderChanged);

    // With "None" or no entry current the button has nothing to act on.
    const TraceGroup *group = entry ? m_traceStore->groupAt(entryGroup(entry)) : nullptr;
    // Reset is offered only for a built-in group that the store marks as changed or that has
    // unsaved checks.
    ui->resetDefaultsBtn->setEnabled(group && group->isPreDefined()
                                     && (group->changed || m_selectionChanged));

    bool colourChanged = false;
    bool orderChanged = false;
    // Any swatch or order that differs from the catalogue's defaults enables the matching reset
    // button.
    for (const QTreeWidgetItem *row : traceRows()) {
        colourChanged = colourChanged
            || !TraceItems::isDefaultColour(*m_plotCatalogue, rowId(row), swatchColour(row));
        orderChanged = orderChanged
            || !TraceItems::isDefaultOrder(*m_plotCatalogue, rowId(row), rowOrder(row));
    }
    ui->resetDefaultColorsBtn->setEnabled(colourChanged);
    ui->resetDefaultOrderBtn->setEnabled(orderChanged);

    QTreeWidgetItem *current = ui->traceItems->currentItem();
    const QTreeWidgetItem *category = current ? current->parent() : nullptr;
    const int position = category ? category->indexOfChild(current) : -1;
    // Only trace rows move, and only within their category. When the row is not movable, the &&
    // stops before category is read.
    const bool movable = isTraceRow(current) && category;
    ui->moveUpBtn->setEnabled(movable && position > 0);
    ui->moveDownBtn->setEnabled(movable && position + 1 < category->childCount());
    ui->primaryUnitCombo->setEnabled(true);
}

// --- Check states ----------------------------------------------------------------------------

void ChartOptionsDialog::updateChecks(QTreeWidgetItem *item, int column)
{
    if (column != 0 || !item)
        return;
    // When the user ticks or clears a category row, its state is pushed to each child. Those calls
    // emit itemChanged again, so each child comes back here, runs the upward walk and marks the
    // selection changed. A partly checked state comes from that walk and is not pushed down.
    if (item->childCount() > 0) {
        const Qt::CheckState state = item->checkState(0);
        if (state == Qt::PartiallyChecked)
            return;
        // Each child that changes notifies in turn; the category settles with the last one.
        for (int c = 0; c < item->childCount(); ++c)
            item->child(c)->setCheckState(0, state);
        return;
    }
    // A trace row's change walks up the tree. A parent becomes partly checked when any sibling
    // differs, and otherwise takes the row's state, so ticking the last unticked row of a category
    // makes the category Checked.
    QTreeWidgetItem *row = item;
    while (QTreeWidgetItem *parent = row->parent()) {
        const Qt::CheckState state = row->checkState(0);
        bool mixed = false;
        for (int c = 0; c < parent->childCount() && !mixed; ++c) {
            const QTreeWidgetItem *sibling = parent->child(c);
            mixed = sibling != row && sibling->checkState(0) != state;
        }
        parent->setCheckState(0, mixed ? Qt::PartiallyChecked : state);
        row = parent;
    }
}

void ChartOptionsDialog::on_traceItems_itemChanged(QTreeWidgetItem *, int column)
{
    // A check in column 0 is a selection change; a background change in column 1 is a colour
    // change.
    if (column == 0)
        m_selectionChanged = true;
    else if (column == 1)
        m_coloursChanged = true;
    updateUnitCombo();
    updateButtons();
}

void ChartOptionsDialog::on_primaryUnitCombo_currentIndexChanged(int)
{
    const int unit = ui->primaryUnitCombo->currentData().toInt();
    // Rebuilds of the combo are blocked, so only a choice by the user reaches here with a new
    // unit.
    if (unit == m_primaryUnit)
        return;
    m_primaryUnit = unit;
    m_selectionChanged = true;
    updateButtons();
}

void ChartOptionsDialog::on_traceItems_itemSelectionChanged()
{
    updateButtons();
}

void ChartOptionsDialog::initFinished()
{
    m_initFinished = true;
}

// --- Groups ----------------------------------------------------------------------------------

void ChartOptionsDialog::on_traceGroups_currentItemChanged(QListWidgetItem *current,
                                                           QListWidgetItem *previous)
{
    // An emptied list or a cleared selection leaves no entry current: nothing to show.
    if (!m_initFinished || !current)
        return;
    // The tree still shows the previous group's checks, so an unsaved selection is saved under the
    // previous entry.
    askToSaveSelection(previous ? previous : current);
    // While a new or copied group is being named, its entry is current but not yet in the store,
    // and the tree keeps what add or copy left in it.
    if (m_addingGroup || m_copyingGroup)
        return;
    m_currentGroup = entryGroup(current);
    showGroupItems();
    m_selectionChanged = false;
    updateButtons();
}

void ChartOptionsDialog::startNaming(const QString &text)
{
    // The new entry has no group data, so entryGroup gives -1 for it until the refill after naming
    // replaces it.
    auto *entry = new QListWidgetItem(text, ui->traceGroups);
    entry->setData(builtInRole, false);
    entry->setFlags(entry->flags() | Qt::ItemIsEditable);
    m_namingEntry = entry;
    ui->traceGroups->setCurrentItem(entry);
    ui->traceGroups->editItem(entry);
}

void ChartOptionsDialog::on_addBtn_clicked()
{
    // Asked before naming starts, so the slot run by setCurrentItem finds nothing left to ask.
    askToSaveSelection(ui->traceGroups->currentItem());
    m_addingGroup = true;
    startNaming(tr("New Group"));
    // The cleared checks are display only, made with signals off so nothing is marked changed; the
    // new group's items come from the store once it is named.
    SignalBlock block(ui->traceItems);
    for (int i = 0; i < ui->traceItems->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = ui->traceItems->topLevelItem(i);
        category->setCheckState(0, Qt::Unchecked);
        for (int c = 0; c < category->childCount(); ++c)
            category->child(c)->setCheckState(0, Qt::Unchecked);
    }
}

void ChartOptionsDialog::on_copyBtn_clicked()
{
    QListWidgetItem *entry = ui->traceGroups->currentItem();
    askToSaveSelection(entry);
    m_copyingGroup = true;
    // The source is read before the naming entry becomes current.
    m_copySource = entryGroup(entry);
    startNaming(tr("New Group"));
}

void ChartOptionsDialog::on_renameBtn_clicked()
{
    QListWidgetItem *entry = ui->traceGroups->currentItem();
    if (!entry)
        return;
    askToSaveSelection(entry);
    m_namingEntry = entry;
    entry->setFlags(entry->flags() | Qt::ItemIsEditable);
    ui->traceGroups->editItem(entry);
    // Set after editItem, which only opens the editor; its end arrives later through closeEditor.
    m_renamingGroup = true;
}

void ChartOptionsDialog::TraceGroupEditEnd(QWidget *, QAbstractItemDelegate::EndEditHint)
{
    // The entry being named, also when a click has already made another entry current.
    QListWidgetItem *entry = m_namingEntry ? m_namingEntry : ui->traceGroups->currentItem();
    if (!entry)
        return;
    // Editing is allowed only while naming. A close with no naming flag set only removes the
    // editable flag again.
    entry->setFlags(entry->flags() & ~Qt::ItemIsEditable);
    if (!m_addingGroup && !m_copyingGroup && !m_renamingGroup)
        return;

    // The name as typed, an empty or blank one too: it is stored and listed like any other.
    const QString name = entry->text();
    // "," separates the fields of the stored groups and of the list's entries.
    const QString cleanName = TraceItems::cleanGroupName(name);
    // The end hint is not looked at, so an editor closed without committing still adds, copies or
    // renames, using the entry's text as it stands. Each store call returns the position to select
    // after the refill.
    if (m_addingGroup)
        m_groupToSelect = m_traceStore->addGroup(TraceGroup::UserKind, cleanName, -1, 0);
    else if (m_copyingGroup)
        m_groupToSelect = m_traceStore->copyGroup(m_copySource, cleanName);
    else
        m_groupToSelect = m_traceStore->renameGroup(entryGroup(entry), cleanName);
    m_addingGroup = false;
    m_copyingGroup = false;
    m_renamingGroup = false;
    m_namingEntry = nullptr;
    fillGroupList();
}

void ChartOptionsDialog::on_removeBtn_clicked()
{
    const QListWidgetItem *entry = ui->traceGroups->currentItem();
    if (!entry)
        return;
    // The store returns the group to make current next.
    m_groupToSelect = m_traceStore->removeGroup(entryGroup(entry));
    fillGroupList();
}

void ChartOptionsDialog::on_resetDefaultsBtn_clicked()
{
    // The store's defaults replace the group's items at once, without the save button, and the
    // checks are then reloaded.
    m_traceStore->setDefaultGroupItems(entryGroup(ui->traceGroups->currentItem()));
    showGroupItems();
    m_selectionChanged = false;
    updateButtons();
}

// --- Order and colours -----------------------------------------------------------------------

void ChartOptionsDialog::moveCurrentTrace(int step)
{
    QTreeWidgetItem *row = ui->traceItems->currentItem();
    QTreeWidgetItem *category = row ? row->parent() : nullptr;
    if (!isTraceRow(row) || !category)
        return;
    const int from = category->indexOfChild(row);
    const int to = from + step;
    // A step past either end of the category does nothing.
    if (to < 0 || to >= category->childCount())
        return;
    {
        // Signals are off, so taking and reinserting the row does not count as a check or colour
        // change; the order flag is set by hand afterwards.
        SignalBlock block(ui->traceItems);
        category->takeChild(from);
        category->insertChild(to, row);
        ui->traceItems->clearSelection();
        ui->traceItems->setCurrentItem(row);
        row->setSelected(true);
        // Orders are renumbered 0 to n-1 by position, so after a move, rows with orders 4, 7, 9
        // hold 0, 1, 2.
        for (int c = 0; c < category->childCount(); ++c)
            category->child(c)->setData(0, orderRole, c);
    }
    m_orderChanged = true;
    updateButtons();
}

void ChartOptionsDialog::on_moveUpBtn_clicked()
{
    moveCurrentTrace(-1);
}

void ChartOptionsDialog::on_moveDownBtn_clicked()
{
    moveCurrentTrace(1);
}

void ChartOptionsDialog::on_resetDefaultOrderBtn_clicked()
{
    // The catalogue's order is reset, the tree is rebuilt from it, and the checks for the current
    // group are reloaded from the store.
    TraceItems::resetOrder(*m_plotCatalogue);
    m_orderChanged = false;
    fillItemTree();
    showGroupItems();
    updateButtons();
}

void ChartOptionsDialog::on_traceItems_itemClicked(QTreeWidgetItem *item, int column)
{
    // A click on column 1 of any row, category rows included, opens a modal picker. Setting the
    // background emits itemChanged for column 1, which marks the colours changed.
    if (column == 1 && item) {
        QColorDialog dialog(swatchColour(item));
        dialog.setModal(true);
        if (dialog.exec() == QDialog::Accepted)
            item->setBackground(1, QBrush(dialog.selectedColor()));
    }
    updateButtons();
}

void ChartOptionsDialog::on_resetDefaultColorsBtn_clicked()
{
    TraceItems::resetColours(*m_plotCatalogue);
    m_coloursChanged = false;
    {
        // Signals are off, so repainting the default swatches does not mark the colours changed
        // again.
        SignalBlock block(ui->traceItems);
        for (QTreeWidgetItem *row : traceRows())
            row->setBackground(1, QBrush(TraceItems::itemColour(*m_plotCatalogue, rowId(row))));
    }
    updateButtons();
}

// --- Saving ----------------------------------------------------------------------------------

void ChartOptionsDialog::saveSelection(QListWidgetItem *entry)
{
    // A null entry falls back to the current one. With no entry at all nothing is stored, but the
    // flag is still cleared.
    if (!entry)
        entry = ui->traceGroups->currentItem();
    if (entry) {
        QList<int> ids;
        for (const QTreeWidgetItem *row : traceRows()) {
            if (row->checkState(0) == Qt::Checked)
                ids.append(rowId(row));
        }
        // The checked ids and the primary unit are stored together for that group.
        m_traceStore->setGroupItems(entryGroup(entry), ids, m_primaryUnit);
    }
    m_selectionChanged = false;
    updateButtons();
}

void ChartOptionsDialog::saveOrder()
{
    // Orders go into the plot catalogue for every trace row, whether or not it was moved.
    for (const QTreeWidgetItem *row : traceRows())
        TraceItems::setItemOrder(*m_plotCatalogue, rowId(row), rowOrder(row));
    m_orderChanged = false;
    updateButtons();
}

void ChartOptionsDialog::saveColours()
{
    // Every trace row's swatch colour is written to the catalogue.
    for (const QTreeWidgetItem *row : traceRows())
        TraceItems::setItemColour(*m_plotCatalogue, rowId(row), swatchColour(row));
    m_coloursChanged = false;
    updateButtons();
}

void ChartOptionsDialog::on_saveChangesBtn_clicked()
{
    // All three are written, whatever the flags say.
    saveSelection(ui->traceGroups->currentItem());
    saveOrder();
    saveColours();
}

bool ChartOptionsDialog::askYesNo(const QString &question) const
{
    YesNo dialog;
    dialog.setQuestion(question);
    dialog.setDefaultButton(QuestionAnswer::Yes);
    dialog.setWindowFlags(questionFlags);
    dialog.setModal(true);
    dialog.exec();
    // Only an explicit Yes counts; any other way of closing the question is a No.
    return dialog.m_response == QuestionAnswer::Yes;
}

void ChartOptionsDialog::askToSaveSelection(QListWidgetItem *entry)
{
    if (!m_selectionChanged)
        return;
    if (askYesNo(tr("The trace item selection has changed.\n\nDo you wish to save the data?")))
        saveSelection(entry);
    // The flag is cleared after either answer, so each change is asked about once.
    m_selectionChanged = false;
}

void ChartOptionsDialog::on_closeBtn_clicked()
{
    askToSaveSelection(ui->traceGroups->currentItem());
    if (m_orderChanged) {
        if (askYesNo(tr("The trace item order has changed.\n\nDo you wish to save the new order?")))
            saveOrder();
        m_orderChanged = false;
    }
    if (m_coloursChanged) {
        if (askYesNo(
                tr("The trace item colours have changed.\n\nDo you wish to save the new colours?")))
            saveColours();
        m_coloursChanged = false;
    }
    // The dialog closes after the questions; changes that were declined stay out of the store and
    // the catalogue.
    accept();
}
