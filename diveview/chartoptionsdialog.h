#ifndef VY_DIVEVIEW_CHARTOPTIONSDIALOG_H
#define VY_DIVEVIEW_CHARTOPTIONSDIALOG_H

#include <QAbstractItemDelegate>
#include <QDialog>
#include <QList>
#include <QStyledItemDelegate>

class QListWidgetItem;
class QTreeWidgetItem;
class TraceItem;
class TraceItems;
struct ChartOptionsForm;

// Draws the colour column of the trace tree as a plain swatch of the row's background colour.
class MyColourDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

// The chart options: edits the trace store's groups (add, copy, rename, remove, the traces and
// primary unit of a group, a built-in group's defaults) and the plot catalogue's colours and
// orders, and chooses the group the chart plots. Group operations and the resets act on the
// store at once; checks, unit, order and colour edits wait for Save Changes or a Yes to one of
// the save questions.
//
// The opener sets m_batteryPercent, calls setTraceData(), runs the dialog modally and afterwards,
// however it was closed, takes m_currentGroup as the chart's secondary trace group.
class ChartOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ChartOptionsDialog(QWidget *parent = nullptr);
    ~ChartOptionsDialog() override;

    void setTraceData(TraceItems *store, QList<TraceItem *> *plotCatalogue, int currentGroup);

    // Changes of the current group entry take effect once this is true (shortly after
    // setTraceData(), so that the list settling on its first entry shows nothing else).
    bool acceptsGroupChanges() const { return m_initFinished; }

    bool m_batteryPercent = false;
    // The group shown last, -1 for "None".
    int m_currentGroup = -1;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void on_closeBtn_clicked();
    void on_addBtn_clicked();
    void on_renameBtn_clicked();
    void on_copyBtn_clicked();
    void on_removeBtn_clicked();
    void updateChecks(QTreeWidgetItem *item, int column);
    void on_traceGroups_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void TraceGroupEditEnd(QWidget *editor, QAbstractItemDelegate::EndEditHint hint);
    void on_traceItems_itemChanged(QTreeWidgetItem *item, int column);
    void on_primaryUnitCombo_currentIndexChanged(int index);
    void initFinished();
    void on_resetDefaultsBtn_clicked();
    void on_traceItems_itemClicked(QTreeWidgetItem *item, int column);
    void on_resetDefaultColorsBtn_clicked();
    void on_saveChangesBtn_clicked();
    void on_moveUpBtn_clicked();
    void on_moveDownBtn_clicked();
    void on_traceItems_itemSelectionChanged();
    void on_resetDefaultOrderBtn_clicked();

private:
    void fillGroupList();
    void fillItemTree();
    void addTraceRow(int category, int id, const QString &name, const QColor &colour, int order);
    void showGroupItems();
    void updateUnitCombo();
    void updateButtons();
    void saveSelection(QListWidgetItem *entry = nullptr);
    void saveOrder();
    void saveColours();
    void askToSaveSelection(QListWidgetItem *entry);
    bool askYesNo(const QString &question) const;
    void startNaming(const QString &text);
    void moveCurrentTrace(int step);
    QList<QTreeWidgetItem *> traceRows() const;

    TraceItems *m_traceStore = nullptr;
    QList<TraceItem *> *m_plotCatalogue = nullptr;
    ChartOptionsForm *ui;
    bool m_addingGroup = false;
    bool m_copyingGroup = false;
    bool m_renamingGroup = false;
    bool m_selectionChanged = false;
    bool m_coloursChanged = false;
    bool m_orderChanged = false;
    bool m_initFinished = false;
    int m_groupToSelect = -1;
    int m_copySource = -1;
    int m_primaryUnit = 0;
    // The entry being named (the current one when the naming started).
    QListWidgetItem *m_namingEntry = nullptr;
};

#endif // VY_DIVEVIEW_CHARTOPTIONSDIALOG_H
