#pragma once

#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

class QTreeWidgetItem;
class VyLog;

namespace Ui {
class tabDecode;
}

// The raw record view: one row per record line of a log, with its time stamp, record name,
// optionally the line itself, and its decoded text; a record-type filter, a search up and down
// through the rows, and copying rows to the clipboard as tab-separated text.
//
// The page keeps the log it is handed alive and lists its lines at refreshRecords(); the owner
// calls that after handing a log (also after a reload, which hands a new log object).
class tabDecode : public QWidget
{
    Q_OBJECT

public:
    explicit tabDecode(QWidget *parent = nullptr);
    ~tabDecode() override;

    void setLog(const QSharedPointer<const VyLog> &log) { m_log = log; }
    QSharedPointer<const VyLog> log() const { return m_log; }

    void refreshRecords();
    void updateFilterSummary();

    // The rows' texts (cells joined by ","), as the search sees them.
    const QStringList &rowTexts() const { return m_rowTexts; }
    int currentRow() const { return m_currentRow; }
    QString lastFound() const { return m_lastFound; }
    QList<int> filterItems() const { return m_filterItems; }
    // Every row, cells joined by tabs, rows by line feeds: what Copy All puts on the clipboard.
    QString allRowsText() const;

    // Whether a line of record type `type` is listed under the current filter.
    bool isListed(int type) const;

public slots:
    void copyToClipboard(QString clipboardStr);

private slots:
    void on_decodeFilter_clicked();
    void on_checkBoxEnableFilter_stateChanged(int);
    void on_checkBoxShowData_stateChanged(int);
    void on_decodeCopyToClipboard_clicked();
    void on_lineEditFind_textChanged(const QString &);
    void on_pushButtonFindDown_clicked();
    void on_pushButtonFindUp_clicked();
    void on_decode_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void on_lineEditFind_returnPressed();

private:
    void setHeader();
    void selectRow(int row);
    bool findFrom(int first, int step);

    Ui::tabDecode *ui;
    QSharedPointer<const VyLog> m_log;
    QList<int> m_filterItems;
    QList<int> m_knownRecords;
    QStringList m_rowTexts;
    bool m_filterRecords = false;
    bool m_showData = false;
    bool m_findDown = true;
    int m_currentRow = -1;
    QString m_lastFound;
};
