/*
 * Builds a two-level checkbox tree of record codes for a subclass and turns its ticks into a code
 * list. setSelectedItems stores the codes, and fillTree rebuilds the tree through the subclass's
 * addItems with signals blocked, then ticks matching codes and derives each category from its
 * records. After that, itemChanged drives updateChecks, which pushes a category's state down to
 * its records and a record's change up to its category. collectAndAccept gathers the ticked codes
 * into m_selectedItems.
 */
#include "auxtabs/recordfilterdialog.h"

#include "core/settingswriter.h"
#include "widgets/dialogstyle.h"
#include "auxtabs/filteritems.h"

#include <QIcon>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Category rows carry this code, and both the ticking and collecting loops skip codes below zero,
// so a category never ends up in the selection.
constexpr int CategoryCode = -1;

// The state a parent takes from its children: all alike gives theirs, else partially checked.
Qt::CheckState commonState(const QTreeWidgetItem *parent)
{
    if (parent->childCount() == 0)
        return parent->checkState(0);
    const Qt::CheckState first = parent->child(0)->checkState(0);
    for (int i = 1; i < parent->childCount(); ++i) {
        if (parent->child(i)->checkState(0) != first)
            return Qt::PartiallyChecked;
    }
    return first;
}

} // namespace

RecordFilterDialog::RecordFilterDialog(QWidget *parent, const QString &geometryKey)
    : QDialog(parent), m_geometryKey(geometryKey)
{
}

RecordFilterDialog::~RecordFilterDialog()
{
    // Written on destruction, so the geometry is kept however the dialog was closed.
    SettingsWriter writer;
    QSettings &settings = writer.settings();
    settings.setValue(m_geometryKey, saveGeometry());
}

void RecordFilterDialog::setUpForm(QTreeWidget *tree, const QList<QPushButton *> &whiteButtons)
{
    m_tree = tree;
    for (QPushButton *button : whiteButtons)
        button->setProperty(DialogStyle::whiteButtonProperty, true);
    setStyleSheet(DialogStyle::optionsDialog());
    // Connected once the form exists; fillTree blocks these signals so its own ticks do not
    // cascade.
    connect(m_tree, &QTreeWidget::itemChanged, this, &RecordFilterDialog::updateChecks);
}

QList<int> RecordFilterDialog::choose(RecordFilterDialog &dialog, const QList<int> &items)
{
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    dialog.setModal(true);
    dialog.setSelectedItems(items);
    // The result of exec is ignored because only collectAndAccept replaces m_selectedItems, so a
    // cancel returns the list handed in.
    dialog.exec();
    return dialog.m_selectedItems;
}

void RecordFilterDialog::setSelectedItems(const QList<int> &items)
{
    m_selectedItems = items;
    fillTree();
}

QString RecordFilterDialog::itemText(int code, const QString &name)
{
    if (code == FilterItems::Undefined)
        return name;
    return QStringLiteral("%1 %2").arg(FilterItems::codeText(code), name);
}

QTreeWidgetItem *RecordFilterDialog::addTopLevelRecord(int code, const QString &name)
{
    // Has no category, but its non-negative code is ticked and collected like any record.
    auto *item = new QTreeWidgetItem(m_tree, {itemText(code, name), QString()});
    item->setData(0, Qt::UserRole, code);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

void RecordFilterDialog::addItem(const QString &category, int code, const QString &name)
{
    // Categories are matched by exact, case-sensitive text, so two spellings make two categories.
    const QList<QTreeWidgetItem *> found
        = m_tree->findItems(category, Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
    QTreeWidgetItem *parent = found.isEmpty() ? nullptr : found.constFirst();
    if (!parent) {
        parent = new QTreeWidgetItem(m_tree, {category});
        parent->setData(0, Qt::UserRole, CategoryCode);
        parent->setFlags(parent->flags() | Qt::ItemIsUserCheckable);
        parent->setCheckState(0, Qt::Unchecked);
        parent->setExpanded(true);
        parent->setBackground(1, QBrush(Qt::white, Qt::SolidPattern));
    }
    if (name.isEmpty())
        return;
    auto *item = new QTreeWidgetItem({itemText(code, name), QString()});
    item->setData(0, Qt::UserRole, code);
    // The record copies its category's flags, so it is as enabled and selectable as the category.
    item->setFlags(parent->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    parent->addChild(item);
    parent->setBackground(1, QBrush(Qt::white, Qt::SolidPattern));
}

void RecordFilterDialog::fillTree()
{
    // Without the blocker, each added or ticked item would run updateChecks on a half-built tree.
    const QSignalBlocker blocker(m_tree);
    m_tree->clear();
    m_tree->setHeaderHidden(true);
    addItems();
    m_tree->resizeColumnToContents(0);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const int code = (*it)->data(0, Qt::UserRole).toInt();
        if (code >= 0 && m_selectedItems.contains(code))
            (*it)->setCheckState(0, Qt::Checked);
    }
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = m_tree->topLevelItem(i);
        // Empty categories stay unchecked; a category with three records of which one is ticked
        // becomes PartiallyChecked.
        if (category->childCount() > 0)
            category->setCheckState(0, commonState(category));
    }
}

void RecordFilterDialog::updateChecks(QTreeWidgetItem *item, int column)
{
    if (column != 0 || !item)
        return;
    const Qt::CheckState state = item->checkState(0);
    if (item->childCount() > 0) {
        // A partial state arrives from a record's change climbing up, and pushing it down would
        // overwrite the mixed ticks that produced it.
        if (state == Qt::PartiallyChecked)
            return;
        // Each child's change re-enters this slot as a record change, so the category is derived
        // again from its children as they are set.
        for (int i = 0; i < item->childCount(); ++i)
            item->child(i)->setCheckState(0, state);
        return;
    }
    // A record: its category (and any level above) follows the state its children share.
    // Each setCheckState re-enters this slot for the parent, which climbs on by itself.
    if (QTreeWidgetItem *parent = item->parent()) {
        const Qt::CheckState common = commonState(parent);
        if (parent->checkState(0) != common)
            parent->setCheckState(0, common);
    }
}

void RecordFilterDialog::setAllChecked(bool checked)
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        (*it)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void RecordFilterDialog::collectAndAccept()
{
    m_selectedItems.clear();
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const int code = (*it)->data(0, Qt::UserRole).toInt();
        if ((*it)->checkState(0) == Qt::Checked && code >= 0)
            m_selectedItems.append(code);
    }
    accept();
}

void RecordFilterDialog::showEvent(QShowEvent *event)
{
    Q_UNUSED(event);
    QSettings settings;
    restoreGeometry(settings.value(m_geometryKey).toByteArray());
}
