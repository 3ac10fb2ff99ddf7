// The main window's commands as a user meets them: the menu bar and its menus with their entries
// in order, every action's text, status tip, place, shortcut and check state, the row of tool-bar
// widgets with their sizes, images, tips and start states, the looks of the menu bar and menus,
// and no context menu on a right click.

// Mouse clicks go through the platform window, as a user's do, so that a right click becomes a
// context-menu request.
#define QTEST_QPA_MOUSE_HANDLING

#include "app/mainwindow.h"
#include "tests/support/guitest/windowtestmain.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

const QString MenuStyleSheet
    = QStringLiteral("QMenu {background-color: rgb(240,240,240);border: none;color: black}"
                     "QMenu::item {background-color: transparent;}"
                     "QMenu::item:selected {background-color: rgb(144,200,246);}"
                     "QMenu::item:disabled {color: gray;}");
const QString DirTreeButtonStyleSheet
    = QStringLiteral("QToolButton:checked {   image: url(:/Images/dirtree.png);}"
                     "QToolButton:!checked {   image: url(:/Images/dirtree_disabled.png);}");
const QString SessionLabelStyleSheet
    = QStringLiteral("color: white;             qproperty-alignment: AlignCenter;             ");
const QString Hidden = QStringLiteral("[hidden]");

constexpr QSize ToolButtonSize(40, 40);
constexpr QSize ToolIconSize(26, 26);
constexpr QRgb MenuBarBackground = qRgb(210, 210, 210);

// A menu or menu-bar entry as one line: "---" for a separator, "> title" for a submenu, else the
// text; "[hidden]" marks an entry the user cannot see.
QString describe(const QAction *action)
{
    QString text = action->isSeparator() ? QStringLiteral("---")
        : action->menu()                 ? QStringLiteral("> ") + action->menu()->title()
                                         : action->text();
    if (!action->isVisible())
        text += text.isEmpty() ? Hidden : QLatin1Char(' ') + Hidden;
    return text;
}

QStringList describe(const QList<QAction *> &actions)
{
    QStringList lines;
    for (const QAction *action : actions)
        lines << describe(action);
    return lines;
}

// A style sheet as selector -> property -> value, so that rules can be compared whatever their
// layout: "a, b {...}" gives both selectors, "background-color" counts as "background", and
// spaces inside values are normalised.
using StyleRules = QMap<QString, QMap<QString, QString>>;

StyleRules parseStyleSheet(const QString &sheet)
{
    StyleRules rules;
    const QStringList blocks = sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts);
    for (const QString &block : blocks) {
        const int open = block.indexOf(QLatin1Char('{'));
        if (open < 0)
            continue;
        QMap<QString, QString> properties;
        const QStringList declarations = block.mid(open + 1).split(QLatin1Char(';'));
        for (const QString &declaration : declarations) {
            const int colon = declaration.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            QString name = declaration.left(colon).trimmed().toLower();
            if (name == QLatin1String("background-color"))
                name = QStringLiteral("background");
            QString value = declaration.mid(colon + 1).simplified();
            value.replace(QStringLiteral(", "), QStringLiteral(","));
            properties.insert(name, value);
        }
        const QStringList selectors = block.left(open).split(QLatin1Char(','));
        for (const QString &selector : selectors) {
            QMap<QString, QString> &target = rules[selector.simplified()];
            for (auto it = properties.cbegin(); it != properties.cend(); ++it)
                target.insert(it.key(), it.value());
        }
    }
    return rules;
}

// The icon shows `file` unchanged in `mode` (at the image's own size, so nothing is scaled).
bool iconShows(const QIcon &icon, QIcon::Mode mode, const QString &file)
{
    const QImage expected = QImage(file).convertToFormat(QImage::Format_ARGB32);
    if (expected.isNull())
        return false;
    const QImage shown = icon.pixmap(expected.size(), mode, QIcon::Off)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    return shown == expected;
}

} // namespace

class tst_MainWindowMenus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void menuEntries_data();
    void menuEntries();
    void recentFileSlots();
    void actions_data();
    void actions();
    void exitClosesWindow();
    void showDetailsFollowsSetting_data();
    void showDetailsFollowsSetting();
    void menuBarStyleSheet();
    void toolBarLayout();
    void toolButtons_data();
    void toolButtons();
    void dirTreeButton_data();
    void dirTreeButton();
    void sessionLabel();
    void rightClickOnToolBar_data();
    void rightClickOnToolBar();

private:
    QMenu *menu(const QString &title) const;

    // One window for the checks that only look; tests that change a window build their own.
    std::unique_ptr<MainWindow> m_window;
};

void tst_MainWindowMenus::initTestCase()
{
    QSettings().clear();
    // The dive directory docked and shown, whatever the screen size.
    QSettings().setValue("Settings/Dive Directory Floating", false);
    QSettings().setValue("Settings/Dive Directory Visible", true);
    m_window = std::make_unique<MainWindow>();
}

void tst_MainWindowMenus::cleanupTestCase()
{
    m_window.reset();
}

QMenu *tst_MainWindowMenus::menu(const QString &title) const
{
    MainWindow &w = *m_window;
    if (title.isEmpty())
        return nullptr;
    const QHash<QString, QMenu *> menus = {{"File", w.m_fileMenu},
                                           {"Print", w.m_printMenu},
                                           {"Tools", w.m_toolsMenu},
                                           {"View", w.m_viewMenu},
                                           {"Help", w.m_helpMenu}};
    return menus.value(title);
}

void tst_MainWindowMenus::menuEntries_data()
{
    QTest::addColumn<QString>("menu"); // empty: the menu bar
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("menu bar") << QString()
                              << QStringList {"> &File", "Connect", "> Tools", "> View", "> Help"};
    // The recent-file separator and slots stay hidden while no recent file is stored.
    const QStringList recentFiles = {"--- [hidden]", Hidden, Hidden, Hidden, Hidden};
    const QStringList fileMenu = QStringList {"&Open", "&Save", "&Save UDDF", "> Print"}
        + recentFiles + QStringList {"---", "E&xit"};
    QTest::newRow("File") << "File" << fileMenu;
    QTest::newRow("Print") << "Print"
                           << QStringList {"Print Graphic", "Print Data", "Print Log Book"};
    QTest::newRow("Tools") << "Tools"
                           << QStringList {"&Chart Option", "&Settings", "Batch Process UDDF",
                                           "Theme Designer"};
    QTest::newRow("View") << "View" << QStringList {"Show Details"};
    QTest::newRow("Help") << "Help" << QStringList {"Online &Help", "&About"};
}

void tst_MainWindowMenus::menuEntries()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    if (menu.isEmpty()) {
        QCOMPARE(describe(m_window->ui->menuBar->actions()), entries);
        QCOMPARE(m_window->menuBar(), m_window->ui->menuBar);
        return;
    }
    QMenu *const shown = this->menu(menu);
    QVERIFY(shown);
    QCOMPARE(describe(shown->actions()), entries);
    QCOMPARE(shown->parent(), m_window.get());
    QCOMPARE(shown->styleSheet(), MenuStyleSheet);
}

void tst_MainWindowMenus::recentFileSlots()
{
    // The hidden entries of the File menu are the recent-file slots, in order, behind the
    // separator that shows with them.
    const QList<QAction *> entries = m_window->m_fileMenu->actions();
    QCOMPARE(entries.at(4), m_window->m_recentSeparatorAct);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(entries.at(5 + i), m_window->m_recentFileActs[i]);
        QVERIFY(m_window->m_recentFileActs[i]->statusTip().isEmpty());
    }
}

void tst_MainWindowMenus::actions_data()
{
    QTest::addColumn<QAction *>("action");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<QString>("place"); // a menu title, "menu bar", or empty for nowhere
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("quitShortcut");

    const MainWindow &w = *m_window;
    struct Row
    {
        const char *name;
        QAction *action;
        const char *text;
        const char *statusTip;
        const char *place;
        bool checkable;
        bool checked;
    };
    const Row rows[] = {
        {"open", w.m_openAct, "&Open", "Open an existing file", "File", false, false},
        {"save", w.m_saveAct, "&Save", "Save the current file", "File", false, false},
        {"save UDDF", w.m_saveUddfAct, "&Save UDDF", "Save the current file as a UDDF file", "File",
         false, false},
        {"save PDF", w.m_savePdfAct, "Save PDF", "Save a Pdf Graph", "", false, false},
        {"save BMP", w.m_saveBmpAct, "Save BMP", "Save a Bmp Graph", "", false, false},
        {"save JPG", w.m_saveJpgAct, "Save JPG", "Save a Jpg Graph", "", false, false},
        {"save PNG", w.m_savePngAct, "Save PNG", "Save a Png Graph", "", false, false},
        {"print graphic", w.m_printGraphicAct, "Print Graphic", "Print a graphic report", "Print",
         false, false},
        {"print data", w.m_printDataAct, "Print Data", "Print a data report", "Print", false,
         false},
        {"print log book", w.m_printLogBookAct, "Print Log Book", "Print the Log Book", "Print",
         false, false},
        {"exit", w.m_exitAct, "E&xit", "Exit the application", "File", false, false},
        {"chart options", w.m_chartOptionsAct, "&Chart Option", "Open the chart options", "Tools",
         false, false},
        {"connect", w.m_connectAct, "Connect", "Show the Connect tools", "menu bar", false, false},
        {"batch UDDF", w.m_batchUddfAct, "Batch Process UDDF", "Batch process UDDF files", "Tools",
         false, false},
        {"verify UDDF", w.m_verifyUddfAct, "Verify UDDF files", "Verify UDDF files", "", false,
         false},
        {"extract controller logging", w.m_extractControllerLoggingAct,
         "Extract Controller Logging", "Extract Controller Logging", "", false, false},
        {"theme designer", w.m_themeDesignerAct, "Theme Designer", "Open the Theme Designer",
         "Tools", false, false},
        {"settings", w.m_settingsAct, "&Settings", "Open the settings", "Tools", false, false},
        // The full profile starts off; the details start as stored (shown by default).
        {"show full profile", w.m_showFullProfileAct, "Show Full Profile",
         "Show the full dive profile", "", true, false},
        {"show details", w.m_showDetailsAct, "Show Details", "Show the details", "View", true,
         true},
        {"help", w.m_helpAct, "Online &Help", "Open online help", "Help", false, false},
        {"about", w.m_aboutAct, "&About", "About Vy LumiVane", "Help", false, false},
    };
    for (const Row &row : rows) {
        QTest::newRow(row.name) << row.action << QString(row.text) << QString(row.statusTip)
                                << QString(row.place) << row.checkable << row.checked
                                << (row.action == w.m_exitAct);
    }
}

void tst_MainWindowMenus::actions()
{
    QFETCH(QAction *, action);
    QFETCH(QString, text);
    QFETCH(QString, statusTip);
    QFETCH(QString, place);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, quitShortcut);

    QVERIFY(action);
    QCOMPARE(action->parent(), m_window.get());
    QCOMPARE(action->text(), text);
    QCOMPARE(action->statusTip(), statusTip);
    QCOMPARE(action->isCheckable(), checkable);
    QCOMPARE(action->isChecked(), checked);
    QCOMPARE(action->shortcuts(),
             quitShortcut ? QKeySequence::keyBindings(QKeySequence::Quit) : QList<QKeySequence>());

    // Exactly one place, or none at all: an action placed nowhere sits in no menu, menu bar,
    // tool bar or window, so the user cannot reach it.
    QList<QObject *> expected;
    if (place == QLatin1String("menu bar"))
        expected << m_window->ui->menuBar;
    else if (!place.isEmpty())
        expected << menu(place);
    QCOMPARE(action->associatedObjects(), expected);
}

void tst_MainWindowMenus::exitClosesWindow()
{
    // The platform may bind no key to "quit" (the offscreen one binds none), so the table above
    // cannot tell a missing shortcut; here the action itself closes the window.
    QSettings().remove("Settings/Main Size Qt6");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.m_exitAct->trigger();
    QVERIFY(!window.isVisible());
    // Through the window's own close path, which stores the settings.
    QVERIFY(QSettings().contains("Settings/Main Size Qt6"));
}

void tst_MainWindowMenus::showDetailsFollowsSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("checked");
    QTest::newRow("nothing stored") << QVariant() << true;
    QTest::newRow("stored off") << QVariant(false) << false;
    QTest::newRow("stored on") << QVariant(true) << true;
}

void tst_MainWindowMenus::showDetailsFollowsSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, checked);
    QSettings settings;
    settings.remove("Settings/Show Profile Details");
    if (stored.isValid())
        settings.setValue("Settings/Show Profile Details", stored);
    settings.sync();
    MainWindow window;
    QCOMPARE(window.m_showDetailsAct->isChecked(), checked);
    QVERIFY(!window.m_showFullProfileAct->isChecked());
}

void tst_MainWindowMenus::menuBarStyleSheet()
{
    const StyleRules expected = {
        {"QMenuBar", {{"background", "rgb(210,210,210)"}, {"color", "black"}, {"border", "none"}}},
        {"QMenuBar::item",
         {{"spacing", "3px"},
          {"padding", "4px 4px"},
          {"background", "transparent"},
          {"border-radius", "4px"}}},
        {"QMenuBar::item:selected", {{"background", "rgb(80,80,80)"}}},
        {"QMenuBar::item:pressed", {{"background", "rgb(80,80,80)"}}},
    };
    QCOMPARE(parseStyleSheet(m_window->ui->menuBar->styleSheet()), expected);

    // The sheet takes effect: the free part of the bar, right of the last title, is grey.
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage bar = window.ui->menuBar->grab().toImage();
    QVERIFY(!bar.isNull());
    QCOMPARE(QColor(bar.pixel(bar.width() - 3, bar.height() / 2)), QColor(MenuBarBackground));
}

void tst_MainWindowMenus::toolBarLayout()
{
    MainWindow &w = *m_window;
    const QList<QAction *> toolBarEntries = w.ui->toolBar->actions();
    QCOMPARE(toolBarEntries.size(), 1);
    auto *box = qobject_cast<QGroupBox *>(w.ui->toolBar->widgetForAction(toolBarEntries.first()));
    QVERIFY(box);
    QCOMPARE(box->styleSheet(), QStringLiteral("border: none;"));
    auto *layout = qobject_cast<QHBoxLayout *>(box->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins());

    const QList<QWidget *> expected
        = {w.m_browseBtn,       w.m_dirTreeBtn,  w.m_connectBtn, w.m_saveBtn,      w.m_saveUddfBtn,
           w.m_chartOptionsBtn, w.m_previousBtn, w.m_nextBtn,    w.m_sessionLabel, w.m_logoBtn};
    QList<QWidget *> shown;
    for (int i = 0; i < layout->count(); ++i)
        shown << layout->itemAt(i)->widget();
    QCOMPARE(shown, expected);
}

void tst_MainWindowMenus::toolButtons_data()
{
    QTest::addColumn<QToolButton *>("button");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("iconSize");
    QTest::addColumn<QString>("normalImage");
    QTest::addColumn<QString>("disabledImage");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checkable");

    const MainWindow &w = *m_window;
    const QString images = QStringLiteral(":/Images/");
    struct Row
    {
        const char *name;
        QToolButton *button;
        const char *image; // the disabled image adds "_disabled"; empty: no icon
        const char *statusTip;
        bool enabled;
        bool checkable;
    };
    // Save starts like the save action: off while nothing is edited and Anonymise is off. Previous
    // and Next are made enabled, then the window's first control update turns them off: with no
    // file shown there is no folder to walk.
    const Row rows[] = {
        {"browse", w.m_browseBtn, "browse_toolbar", "Open an existing file", true, false},
        {"dive directory", w.m_dirTreeBtn, "", "Hide Dive Directory", true, true},
        {"connect", w.m_connectBtn, "datatransfer", "Show the Connect tools", true, false},
        {"save", w.m_saveBtn, "save", "Save the current file", false, false},
        {"save UDDF", w.m_saveUddfBtn, "save_uddf", "Save the current file as a UDDF file", false,
         false},
        {"chart options", w.m_chartOptionsBtn, "chart_options", "Open the chart options", true,
         false},
        {"previous", w.m_previousBtn, "goto_previous", "Go to the previous file", false, false},
        {"next", w.m_nextBtn, "goto_next", "Go to the next file", false, false},
    };
    for (const Row &row : rows) {
        const QString image = QLatin1String(row.image);
        QTest::newRow(row.name) << row.button << ToolButtonSize << ToolIconSize
                                << (image.isEmpty() ? QString() : images + image + ".png")
                                << (image.isEmpty() ? QString() : images + image + "_disabled.png")
                                << QString(row.statusTip) << row.enabled << row.checkable;
    }
    QTest::newRow("logo") << w.m_logoBtn << QSize(200, 40) << QSize(100, 40)
                          << images + "VyCorvaneLogo.png" << QString() << QString() << true
                          << false;
}

void tst_MainWindowMenus::toolButtons()
{
    QFETCH(QToolButton *, button);
    QFETCH(QSize, size);
    QFETCH(QSize, iconSize);
    QFETCH(QString, normalImage);
    QFETCH(QString, disabledImage);
    QFETCH(QString, statusTip);
    QFETCH(bool, enabled);
    QFETCH(bool, checkable);

    QVERIFY(button);
    QCOMPARE(button->minimumSize(), size);
    QCOMPARE(button->maximumSize(), size);
    QCOMPARE(button->iconSize(), iconSize);
    QCOMPARE(button->statusTip(), statusTip);
    QCOMPARE(button->isEnabled(), enabled);
    QCOMPARE(button->isCheckable(), checkable);
    if (normalImage.isEmpty())
        QVERIFY(button->icon().isNull());
    else
        QVERIFY(iconShows(button->icon(), QIcon::Normal, normalImage));
    if (!disabledImage.isEmpty()) {
        // The disabled picture is its own image, not a greyed copy of the normal one.
        QVERIFY(QImage(disabledImage) != QImage(normalImage));
        QVERIFY(iconShows(button->icon(), QIcon::Disabled, disabledImage));
    }
    if (button == m_window->m_saveBtn)
        QCOMPARE(button->isEnabled(), m_window->m_saveAct->isEnabled());
}

void tst_MainWindowMenus::dirTreeButton_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("statusTip");
    QTest::newRow("dive directory shown") << true << "Hide Dive Directory";
    QTest::newRow("dive directory hidden") << false << "Show Dive Directory";
}

void tst_MainWindowMenus::dirTreeButton()
{
    QFETCH(bool, visible);
    QFETCH(QString, statusTip);
    QSettings().setValue("Settings/Dive Directory Floating", false);
    QSettings().setValue("Settings/Dive Directory Visible", visible);
    MainWindow window;
    QVERIFY(window.m_dirTreeBtn->isCheckable());
    QCOMPARE(window.m_dirTreeBtn->isChecked(), visible);
    QCOMPARE(window.m_dirTreeBtn->statusTip(), statusTip);
    QCOMPARE(window.m_dirTreeBtn->styleSheet(), DirTreeButtonStyleSheet);
}

void tst_MainWindowMenus::sessionLabel()
{
    const QLabel *label = m_window->m_sessionLabel;
    QVERIFY(label);
    QVERIFY(label->text().isEmpty());
    QVERIFY(label->statusTip().isEmpty());
    QCOMPARE(label->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(label->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(label->styleSheet(), SessionLabelStyleSheet);
    QVERIFY(m_window->m_logoBtn->statusTip().isEmpty());
}

void tst_MainWindowMenus::rightClickOnToolBar_data()
{
    QTest::addColumn<bool>("asBuilt");
    QTest::addColumn<bool>("menuShown");
    QTest::newRow("window as built") << true << false;
    // The same click on a window with the toolkit's default policy does offer the tool-bar and
    // dock menu, so the first row's silence means something.
    QTest::newRow("default policy") << false << true;
}

void tst_MainWindowMenus::rightClickOnToolBar()
{
    QFETCH(bool, asBuilt);
    QFETCH(bool, menuShown);
    MainWindow window;
    QCOMPARE(window.contextMenuPolicy(), Qt::NoContextMenu);
    if (!asBuilt)
        window.setContextMenuPolicy(Qt::DefaultContextMenu);
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Right click on the free part of the session label, inside the tool bar.
    QWidget *target = window.m_sessionLabel;
    QTest::mouseClick(target, Qt::RightButton, {}, target->rect().center());
    if (menuShown) {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), 10000);
        QApplication::activePopupWidget()->close();
    } else {
        // Whatever the click set going has been handled once the posted events are delivered.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!QApplication::activePopupWidget());
    }
}

VY_WINDOW_TEST_MAIN(tst_MainWindowMenus)
#include "tst_mainwindow_menus.moc"
