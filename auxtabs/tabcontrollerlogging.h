#pragma once

#include "auxtabs/controllerlogrows.h"

#include <QList>
#include <QSharedPointer>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;
class VyLog;

namespace Ui {
class tabControllerLogging;
}

// The controller logging view: the records of C1's and C2's logging areas of a log, one tree per
// controller, with Show Data, Unwrapped and a record-kind filter, copying both trees to the
// clipboard and exporting them as CSV beside the log.
//
// The tab keeps the log it is handed alive; the owner calls refreshRecords() after handing it a
// log (a reload hands a new log object). A log whose firmware does not write these records
// empties both trees.
class tabControllerLogging : public QWidget
{
    Q_OBJECT

public:
    explicit tabControllerLogging(QWidget *parent = nullptr);
    ~tabControllerLogging() override;

    void setLog(const QSharedPointer<const VyLog> &log) { m_log = log; }
    QSharedPointer<const VyLog> log() const { return m_log; }

    void refreshRecords();
    void fillTrees();
    void setHeader();
    void updateFilterSummary();

    // What Copy All To Clipboard puts on the clipboard.
    QString allRowsText() const;
    // The CSV file of the shown log; empty without a log.
    QString csvFileName() const;

    const ControllerLogRows::Records &c1Records() const { return m_c1Records; }
    const ControllerLogRows::Records &c2Records() const { return m_c2Records; }
    int c1FirstStart() const { return m_c1FirstStart; }
    int c2FirstStart() const { return m_c2FirstStart; }
    QList<int> filterItems() const { return m_filterItems; }

private slots:
    void on_decodeFilter_clicked();
    void on_checkBoxEnableFilter_stateChanged(int arg1);
    void on_checkBoxShowData_stateChanged(int arg1);
    void on_checkBoxUnwrap_stateChanged(int arg1);
    void on_decodeCopyToClipboard_clicked();
    void on_decodeExportToCSV_clicked();

private:
    void makeRow(QList<QTreeWidgetItem *> &rows, const QStringList &texts) const;
    void fillTree(QTreeWidget *tree, const ControllerLogRows::Records &records, int firstStart);
    bool isListed(int kind) const;
    void clearRecords();
    QString treesText(QChar separator, const QString &lineEnd, bool endWithLineBreak) const;
    void showMessage(const QString &text);

    Ui::tabControllerLogging *ui;
    QSharedPointer<const VyLog> m_log;
    QList<int> m_filterItems;
    QList<int> m_knownRecords;
    ControllerLogRows::Records m_c1Records;
    ControllerLogRows::Records m_c2Records;
    bool m_filterRecords = false;
    bool m_showData = false;
    bool m_unwrap = false;
    int m_c1FirstStart = -1;
    int m_c2FirstStart = -1;
};
