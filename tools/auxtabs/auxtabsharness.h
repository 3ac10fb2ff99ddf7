#pragma once

#include <QList>
#include <QMainWindow>
#include <QSharedPointer>

#include <functional>

class QTabWidget;
class VyLog;

// A window that shows the detail tabs over one log, the way the main window would: each tab gets
// the log when it is loaded or reloaded and is refreshed when it becomes the current tab while
// stale. A reload builds a new log object and hands it over, as the log cache does.
class AuxTabsHarness : public QMainWindow
{
    Q_OBJECT

public:
    // One tab of the harness: its page and how to hand it a log and refresh it.
    struct Tab
    {
        QString title;
        QString shotName;
        QWidget *page = nullptr;
        std::function<void(const QSharedPointer<const VyLog> &)> setLog;
        std::function<void()> refresh;
        bool stale = false;
    };

    explicit AuxTabsHarness(QWidget *parent = nullptr);

    // Loads `path`; false (with the reason in errorText()) when it does not load.
    bool openLog(const QString &path);
    bool reloadLog();
    QString errorText() const { return m_errorText; }
    int tabCount() const { return int(m_pages.size()); }

    // Shows every tab in turn and saves it as <folder>/<prefix><tab>.png; the paths written.
    QStringList saveScreenshots(const QString &folder, const QString &prefix);

private:
    void showLog(const QSharedPointer<VyLog> &log);
    void refreshCurrent();
    void chooseLog();

    QTabWidget *m_tabs = nullptr;
    QList<Tab> m_pages;
    QSharedPointer<VyLog> m_log;
    QString m_errorText;
};
