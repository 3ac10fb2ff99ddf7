#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the two record filter dialogs share: a tree of user-checkable record items (code under
// Qt::UserRole, -1 for a category), the check-box rules between categories and their records,
// Select All / Select None, collecting the ticked codes, and the window geometry kept under a
// settings key. The dialog replaces m_selectedItems only when its closing button is pressed, so
// a caller that reads it back after any other way of closing gets the list it handed in.
class RecordFilterDialog : public QDialog
{
    Q_OBJECT

public:
    ~RecordFilterDialog() override;

    void setSelectedItems(const QList<int> &items);

    // How a view asks: the dialog (made without a parent) becomes a fixed-size modal dialog with
    // the program's icon, is handed `items`, runs, and its list is returned whatever the run
    // returned.
    static QList<int> choose(RecordFilterDialog &dialog, const QList<int> &items);

    QList<int> m_selectedItems;

public slots:
    void updateChecks(QTreeWidgetItem *item, int column);

protected:
    RecordFilterDialog(QWidget *parent, const QString &geometryKey);

    // Called by the subclass once its form is built.
    void setUpForm(QTreeWidget *tree, const QList<QPushButton *> &whiteButtons);
    // Adds the dialog's items; the tree is empty and its signals blocked.
    virtual void addItems() = 0;

    QTreeWidgetItem *addTopLevelRecord(int code, const QString &name);
    // Finds or creates the category, then adds the record under it (only the category when
    // `name` is empty).
    void addItem(const QString &category, int code, const QString &name);

    void setAllChecked(bool checked);
    void collectAndAccept();

    void showEvent(QShowEvent *event) override;

private:
    void fillTree();
    static QString itemText(int code, const QString &name);

    QTreeWidget *m_tree = nullptr;
    QString m_geometryKey;
};
