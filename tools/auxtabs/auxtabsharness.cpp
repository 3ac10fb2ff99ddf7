/*
 * Runs the detail pages as tabs of a main window over one shared log. makeTabs builds each page
 * with two closures: one hands it a log and the other refreshes it. showLog gives every page the
 * new log and marks them all stale. refreshCurrent refreshes only the current stale page, so a
 * load costs one refresh until the tab changes.
 */
#include "auxtabsharness.h"

#include "auxtabs/tabbattery.h"
#include "auxtabs/tabcontrollerlogging.h"
#include "auxtabs/tabdecode.h"
#include "auxtabs/tabfileinfo.h"
#include "auxtabs/tabpredive.h"
#include "auxtabs/tabsystemhistory.h"
#include "auxtabs/tabsysteminformation.h"
#include "auxtabs/tabsystemvariables.h"
#include "logmodel/vylog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenuBar>
#include <QTabWidget>

namespace {

template<class Page>
AuxTabsHarness::Tab makeTab(const char *title, const char *shotName)
{
    // addTab passes the page to the tab widget, and the closures keep the raw pointer, which stays
    // valid while that widget lives.
    auto *page = new Page;
    return {QString::fromLatin1(title), QString::fromLatin1(shotName), page,
            [page](const QSharedPointer<const VyLog> &log) { page->setLog(log); },
            [page] { page->refreshRecords(); }};
}

// A tab that consists of its form: it takes no log and has nothing to refresh.
template<class Page>
AuxTabsHarness::Tab makeFormTab(const char *title, const char *shotName)
{
    return {QString::fromLatin1(title), QString::fromLatin1(shotName), new Page,
            [](const QSharedPointer<const VyLog> &) {}, [] {}};
}

// The tabs, in the order shown. A new tab is one more line here.
QList<AuxTabsHarness::Tab> makeTabs()
{
    // The list order is the tab order: m_pages entry k must stay tab k, because refreshCurrent
    // maps one to the other by index.
    return {
        makeTab<tabDecode>("Decode", "decode"),
        makeTab<tabControllerLogging>("Controller Logging", "controllerlogging"),
        makeFormTab<tabSystemVariables>("System Variables", "systemvariables"),
        makeFormTab<tabSystemInformation>("System Information", "systeminformation"),
        makeFormTab<tabSystemHistory>("System History", "systemhistory"),
        makeFormTab<tabBattery>("Battery", "battery"),
        makeFormTab<tabFileInfo>("File Info", "fileinfo"),
        makeFormTab<tabPreDive>("Pre-Dive", "predive"),
    };
}

} // namespace

AuxTabsHarness::AuxTabsHarness(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vy LumiVane detail tabs"));
    m_tabs = new QTabWidget(this);
    setCentralWidget(m_tabs);
    m_pages = makeTabs();
    for (const Tab &tab : std::as_const(m_pages))
        m_tabs->addTab(tab.page, tab.title);
    // This is connected after the pages are added, so the currentChanged from the first addTab is
    // not delivered; nothing is stale at that point.
    connect(m_tabs, &QTabWidget::currentChanged, this, &AuxTabsHarness::refreshCurrent);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this,
                    &AuxTabsHarness::chooseLog);
    file->addAction(QStringLiteral("&Reload"), QKeySequence::Refresh, this,
                    &AuxTabsHarness::reloadLog);
    file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);
    // Room for the largest form at its own size (1359 x 761) below the menu and the tab bar.
    resize(1385, 830);
}

bool AuxTabsHarness::openLog(const QString &path)
{
    auto log = QSharedPointer<VyLog>::create();
    const int result = log->loadFile(path);
    // On failure the previous log stays shown, because m_log and the pages change only in showLog.
    if (result != VyLog::LoadOk) {
        m_errorText = QStringLiteral("cannot load %1 (%2): %3")
                          .arg(QDir::toNativeSeparators(path))
                          .arg(result)
                          .arg(log->errorText());
        return false;
    }
    showLog(log);
    return true;
}

bool AuxTabsHarness::reloadLog()
{
    // Returns false when no log is loaded; otherwise openLog builds a fresh VyLog that replaces
    // the old one.
    return m_log && openLog(m_log->fileName());
}

void AuxTabsHarness::chooseLog()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open log"), {},
                                                      QStringLiteral("Logs (*.ccl)"));
    // An empty path means the dialog was cancelled; a load error is shown in the window title.
    if (!path.isEmpty() && !openLog(path))
        setWindowTitle(m_errorText);
}

void AuxTabsHarness::showLog(const QSharedPointer<VyLog> &log)
{
    m_log = log;
    setWindowTitle(QStringLiteral("Vy LumiVane detail tabs - %1")
                       .arg(QDir::toNativeSeparators(log->fileName())));
    for (Tab &tab : m_pages) {
        tab.setLog(log);
        tab.stale = true;
    }
    refreshCurrent();
}

void AuxTabsHarness::refreshCurrent()
{
    const int index = m_tabs->currentIndex();
    if (index < 0 || index >= m_pages.size() || !m_pages[index].stale)
        return;
    // The flag is cleared before the refresh, so a tab change during the refresh does not refresh
    // this page a second time.
    m_pages[index].stale = false;
    m_pages[index].refresh();
}

QStringList AuxTabsHarness::saveScreenshots(const QString &folder, const QString &prefix)
{
    QStringList written;
    QDir().mkpath(folder);
    for (int index = 0; index < m_pages.size(); ++index) {
        // Setting the index that is already current emits no currentChanged, so for the first tab
        // refreshCurrent must be called directly.
        m_tabs->setCurrentIndex(index);
        refreshCurrent();
        // Lets pending layout and paint events run so that the grab shows the refreshed page.
        QApplication::processEvents();
        const QString path = QDir(folder).filePath(
            QStringLiteral("%1%2.png").arg(prefix, m_pages[index].shotName));
        // A picture that fails to save is left out of the list, which main compares with tabCount.
        if (grab().save(path))
            written << path;
    }
    return written;
}
