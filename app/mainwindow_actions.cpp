// The window's commands: actions, menus and the tool-bar row, and the re-translation of their
// texts when the language changes.

#include "app/mainwindow.h"

#include "app/diveinformationpage.h"
#include "app/mainwindowsettings.h"
#include "diveview/traceitems.h"
#include "ui_mainwindow.h"
#include "widgets/about.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// Every button made by makeToolButton gets this fixed size, and its 26 x 26 icon sits inside the
// 40 x 40 button.
constexpr QSize ToolButtonSize(40, 40);
constexpr QSize ToolIconSize(26, 26);
// Only the logo button uses these: a 100 x 40 icon inside a fixed 200 x 40 button.
constexpr QSize LogoButtonSize(200, 40);
constexpr QSize LogoIconSize(100, 40);

// Set on the menu bar in createMenus. Selected and pressed items share the same dark background,
// so an open menu's title looks the same as a hovered one.
const char MenuBarStyleSheet[]
    = "QMenuBar {background-color: rgb(210,210,210); color: black; border: none;}"
      "QMenuBar::item {spacing: 3px; padding: 4px 4px; background: transparent;"
      " border-radius: 4px;}"
      "QMenuBar::item:selected {background: rgb(80,80,80);}"
      "QMenuBar::item:pressed {background: rgb(80,80,80);}";
// Applied to each of the five menus in createMenus. onCustomPlotContextMenuRequest copies the file
// menu's sheet to the chart's context menu, so that menu matches these too.
const char MenuStyleSheet[] = "QMenu {background-color: rgb(240,240,240);border: none;color: black}"
                              "QMenu::item {background-color: transparent;}"
                              "QMenu::item:selected {background-color: rgb(144,200,246);}"
                              "QMenu::item:disabled {color: gray;}";
// The directory-tree button is made without an icon, so its picture comes only from this sheet and
// switches between the two images as its checked state changes.
const char DirTreeButtonStyleSheet[]
    = "QToolButton:checked {   image: url(:/Images/dirtree.png);}"
      "QToolButton:!checked {   image: url(:/Images/dirtree_disabled.png);}";
// qproperty-alignment sets the label's alignment property from the sheet, so the session text is
// centred without a separate setAlignment call.
const char SessionLabelStyleSheet[]
    = "color: white;             qproperty-alignment: AlignCenter;             ";

} // namespace

namespace {

// With a null normal path, no icon is set and the disabled path is ignored; the caller must give
// the button its picture another way, as the directory-tree button does through a style sheet. The
// disabled image is registered for QIcon::Disabled, so Qt shows it whenever the button is
// disabled.
QToolButton *makeToolButton(QWidget *parent, const char *normal, const char *disabled)
{
    auto *button = new QToolButton(parent);
    button->setFixedSize(ToolButtonSize);
    button->setIconSize(ToolIconSize);
    if (normal) {
        QIcon icon;
        // An empty QSize registers the file for any requested size, so the icon is scaled to
        // ToolIconSize.
        icon.addFile(QLatin1String(normal), QSize(), QIcon::Normal, QIcon::Off);
        if (disabled)
            icon.addFile(QLatin1String(disabled), QSize(), QIcon::Disabled, QIcon::Off);
        button->setIcon(icon);
    }
    return button;
}

} // namespace

// Each action is parented to the window, so Qt deletes it with the window. Must run before
// createMenus, which adds these actions to menus.
void MainWindow::createActions()
{
    // Takes the member pointer by reference so the lambda can assign the new action into the
    // member itself.
    const auto make = [this](QAction *&action) { action = new QAction(this); };
    // One loop creates every listed action. An action added to the class must also be added to
    // this list, or its connect and setter calls below receive a null pointer.
    for (QAction **action : {&m_openAct,
                             &m_saveAct,
                             &m_saveUddfAct,
                             &m_savePdfAct,
                             &m_saveBmpAct,
                             &m_saveJpgAct,
                             &m_savePngAct,
                             &m_printGraphicAct,
                             &m_printDataAct,
                             &m_printLogBookAct,
                             &m_exitAct,
                             &m_chartOptionsAct,
                             &m_connectAct,
                             &m_batchUddfAct,
                             &m_verifyUddfAct,
                             &m_extractControllerLoggingAct,
                             &m_themeDesignerAct,
                             &m_settingsAct,
                             &m_showFullProfileAct,
                             &m_showDetailsAct,
                             &m_helpAct,
                             &m_aboutAct})
        make(*action);
    // The recent-file actions start hidden and all share one slot. updateRecentFileActions, called
    // at the end of createMenus, decides which of them appear.
    for (QAction *&action : m_recentFileActs) {
        make(action);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &MainWindow::openRecentFile);
    }
    connect(m_openAct, &QAction::triggered, this, &MainWindow::open);
    // Exit closes every top-level window through the application, not just this window.
    connect(m_exitAct, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    m_exitAct->setShortcuts(QKeySequence::Quit);
    connect(m_aboutAct, &QAction::triggered, this, &MainWindow::about);
    connect(m_connectAct, &QAction::triggered, this, &MainWindow::connectDialog);
    connect(m_themeDesignerAct, &QAction::triggered, this, &MainWindow::themeDesigner);
    connect(m_saveAct, &QAction::triggered, this, &MainWindow::save);
    connect(m_saveUddfAct, &QAction::triggered, this, &MainWindow::saveUddf);
    connect(m_savePdfAct, &QAction::triggered, this, &MainWindow::savePdf);
    connect(m_saveBmpAct, &QAction::triggered, this, &MainWindow::saveBmp);
    connect(m_saveJpgAct, &QAction::triggered, this, &MainWindow::saveJpg);
    connect(m_savePngAct, &QAction::triggered, this, &MainWindow::savePng);
    connect(m_printGraphicAct, &QAction::triggered, this, &MainWindow::printGraphic);
    connect(m_printDataAct, &QAction::triggered, this, &MainWindow::printData);
    connect(m_printLogBookAct, &QAction::triggered, this, &MainWindow::printLogBook);
    connect(m_extractControllerLoggingAct, &QAction::triggered, this,
            &MainWindow::extractControllerLogging);
    connect(m_helpAct, &QAction::triggered, this, &MainWindow::help);
    connect(m_settingsAct, &QAction::triggered, this, &MainWindow::settings);
    connect(m_batchUddfAct, &QAction::triggered, this, &MainWindow::batchProcessUddf);
    connect(m_verifyUddfAct, &QAction::triggered, this, &MainWindow::verifyUddf);
    connect(m_showFullProfileAct, &QAction::triggered, this, &MainWindow::setShowFullProfile);
    connect(m_showDetailsAct, &QAction::triggered, this, &MainWindow::setShowProfileDetails);
    connect(m_chartOptionsAct, &QAction::triggered, this, &MainWindow::chartOptions);
    // Being checkable, each of these actions flips its own check mark on every trigger. Full
    // profile starts unchecked, while details starts from the stored option.
    m_showFullProfileAct->setCheckable(true);
    m_showDetailsAct->setCheckable(true);
    m_showDetailsAct->setChecked(m_options->showProfileDetails);
    // createToolBars repeats this call after the tool-bar buttons exist.
    setSaveControlsEnabled(false);
}

// Menus get no titles here; retranslate sets their titles and the action texts, so nothing shows
// text until it has run.
void MainWindow::createMenus()
{
    m_fileMenu = new QMenu(this);
    m_fileMenu->addAction(m_openAct);
    m_fileMenu->addAction(m_saveAct);
    m_fileMenu->addAction(m_saveUddfAct);
    // The print menu is parented to the window, not to the file menu, so the file menu's style
    // sheet does not cascade to it; the loop at the end styles it separately.
    m_printMenu = new QMenu(this);
    m_printMenu->addAction(m_printGraphicAct);
    m_printMenu->addAction(m_printDataAct);
    m_printMenu->addAction(m_printLogBookAct);
    m_fileMenu->addMenu(m_printMenu);
    // The recent-file actions are added after this stored separator and before the next one, so
    // they appear between the print menu and Exit.
    m_recentSeparatorAct = m_fileMenu->addSeparator();
    for (QAction *action : m_recentFileActs)
        m_fileMenu->addAction(action);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_exitAct);

    m_toolsMenu = new QMenu(this);
    m_toolsMenu->addAction(m_chartOptionsAct);
    m_toolsMenu->addAction(m_settingsAct);
    m_toolsMenu->addAction(m_batchUddfAct);
    m_toolsMenu->addAction(m_themeDesignerAct);
    m_viewMenu = new QMenu(this);
    m_viewMenu->addAction(m_showDetailsAct);
    m_helpMenu = new QMenu(this);
    m_helpMenu->addAction(m_helpAct);
    m_helpMenu->addAction(m_aboutAct);

    ui->menuBar->addMenu(m_fileMenu);
    // Connect sits directly on the menu bar as a plain action, so clicking it triggers the dialog
    // without opening a drop-down.
    ui->menuBar->addAction(m_connectAct);
    ui->menuBar->addMenu(m_toolsMenu);
    ui->menuBar->addMenu(m_viewMenu);
    ui->menuBar->addMenu(m_helpMenu);
    // Runs only once the recent-file actions are inside the file menu, because they start hidden
    // and this call decides which ones to show.
    updateRecentFileActions();

    ui->menuBar->setStyleSheet(QLatin1String(MenuBarStyleSheet));
    for (QMenu *menu : {m_fileMenu, m_printMenu, m_toolsMenu, m_viewMenu, m_helpMenu})
        menu->setStyleSheet(QLatin1String(MenuStyleSheet));
}

// All tool-bar widgets go into one borderless group box with a horizontal layout, and that box is
// added to the tool bar as a single widget.
void MainWindow::createToolBars()
{
    auto *box = new QGroupBox(ui->toolBar);
    box->setStyleSheet(QStringLiteral("border: none;"));
    auto *layout = new QHBoxLayout(box);
    // Zero margins let the buttons reach the edges of the box.
    layout->setContentsMargins(0, 0, 0, 0);

    m_browseBtn = makeToolButton(box, ":/Images/browse_toolbar.png",
                                 ":/Images/browse_toolbar_disabled.png");
    connect(m_browseBtn, &QToolButton::clicked, this, &MainWindow::open);
    // Both paths are null, so this button has no icon; DirTreeButtonStyleSheet supplies its image
    // by checked state.
    m_dirTreeBtn = makeToolButton(box, nullptr, nullptr);
    m_dirTreeBtn->setCheckable(true);
    m_dirTreeBtn->setStyleSheet(QLatin1String(DirTreeButtonStyleSheet));
    connect(m_dirTreeBtn, &QToolButton::clicked, this, &MainWindow::dirTreeBtnClicked);
    m_connectBtn
        = makeToolButton(box, ":/Images/datatransfer.png", ":/Images/datatransfer_disabled.png");
    connect(m_connectBtn, &QToolButton::clicked, this, &MainWindow::connectDialog);
    m_saveBtn = makeToolButton(box, ":/Images/save.png", ":/Images/save_disabled.png");
    connect(m_saveBtn, &QToolButton::clicked, this, &MainWindow::save);
    m_saveUddfBtn
        = makeToolButton(box, ":/Images/save_uddf.png", ":/Images/save_uddf_disabled.png");
    m_saveUddfBtn->setEnabled(false);
    connect(m_saveUddfBtn, &QToolButton::clicked, this, &MainWindow::saveUddf);
    m_chartOptionsBtn
        = makeToolButton(box, ":/Images/chart_options.png", ":/Images/chart_options_disabled.png");
    connect(m_chartOptionsBtn, &QToolButton::clicked, this, &MainWindow::chartOptions);
    m_previousBtn
        = makeToolButton(box, ":/Images/goto_previous.png", ":/Images/goto_previous_disabled.png");
    connect(m_previousBtn, &QToolButton::clicked, this, &MainWindow::goToPrevious);
    m_nextBtn = makeToolButton(box, ":/Images/goto_next.png", ":/Images/goto_next_disabled.png");
    connect(m_nextBtn, &QToolButton::clicked, this, &MainWindow::goToNext);
    m_sessionLabel = new QLabel(box);
    // The expanding label takes all spare width, which pushes the logo button to the right end of
    // the row.
    m_sessionLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_sessionLabel->setStyleSheet(QLatin1String(SessionLabelStyleSheet));
    m_logoBtn = new QToolButton(box);
    m_logoBtn->setFixedSize(LogoButtonSize);
    m_logoBtn->setIconSize(LogoIconSize);
    m_logoBtn->setIcon(QIcon(QStringLiteral(":/Images/VyCorvaneLogo.png")));
    connect(m_logoBtn, &QToolButton::clicked, this, &MainWindow::gotoHomePage);

    // The order of this list is the left-to-right order on the tool bar.
    for (QWidget *widget : std::initializer_list<QWidget *> {
             m_browseBtn, m_dirTreeBtn, m_connectBtn, m_saveBtn, m_saveUddfBtn, m_chartOptionsBtn,
             m_previousBtn, m_nextBtn, m_sessionLabel, m_logoBtn})
        layout->addWidget(widget);
    ui->toolBar->addWidget(box);
    setSaveControlsEnabled(false);
    updateDirTreeButton();
    // With NoContextMenu, right-clicking the window shows no menu of its own.
    setContextMenuPolicy(Qt::NoContextMenu);
}

// Runs at every language load. Designer-made texts are refreshed first, then the texts of the
// widgets created in code, which retranslateUi does not know about.
void MainWindow::retranslate()
{
    ui->retranslateUi(this);
    // The condition choices are rebuilt through a temporary page over the same ui, after
    // retranslateUi, so they take the new language.
    DiveInformationPage(*ui).showConditionChoices();

    // QT_TR_NOOP only marks the literals for extraction. tr() in the loop below translates them at
    // run time in MainWindow's context, so each text follows the translators installed at that
    // moment.
    struct ActionText
    {
        QAction *action;
        const char *text;
        const char *statusTip;
    };
    const ActionText actionTexts[] = {
        {m_openAct, QT_TR_NOOP("&Open"), QT_TR_NOOP("Open an existing file")},
        {m_saveAct, QT_TR_NOOP("&Save"), QT_TR_NOOP("Save the current file")},
        {m_saveUddfAct, QT_TR_NOOP("&Save UDDF"),
         QT_TR_NOOP("Save the current file as a UDDF file")},
        {m_savePdfAct, QT_TR_NOOP("Save PDF"), QT_TR_NOOP("Save a Pdf Graph")},
        {m_saveBmpAct, QT_TR_NOOP("Save BMP"), QT_TR_NOOP("Save a Bmp Graph")},
        {m_saveJpgAct, QT_TR_NOOP("Save JPG"), QT_TR_NOOP("Save a Jpg Graph")},
        {m_savePngAct, QT_TR_NOOP("Save PNG"), QT_TR_NOOP("Save a Png Graph")},
        {m_printGraphicAct, QT_TR_NOOP("Print Graphic"), QT_TR_NOOP("Print a graphic report")},
        {m_printDataAct, QT_TR_NOOP("Print Data"), QT_TR_NOOP("Print a data report")},
        {m_printLogBookAct, QT_TR_NOOP("Print Log Book"), QT_TR_NOOP("Print the Log Book")},
        {m_exitAct, QT_TR_NOOP("E&xit"), QT_TR_NOOP("Exit the application")},
        {m_chartOptionsAct, QT_TR_NOOP("&Chart Option"), QT_TR_NOOP("Open the chart options")},
        {m_connectAct, QT_TR_NOOP("Connect"), QT_TR_NOOP("Show the Connect tools")},
        {m_batchUddfAct, QT_TR_NOOP("Batch Process UDDF"), QT_TR_NOOP("Batch process UDDF files")},
        {m_verifyUddfAct, QT_TR_NOOP("Verify UDDF files"), QT_TR_NOOP("Verify UDDF files")},
        {m_extractControllerLoggingAct, QT_TR_NOOP("Extract Controller Logging"),
         QT_TR_NOOP("Extract Controller Logging")},
        {m_themeDesignerAct, QT_TR_NOOP("Theme Designer"), QT_TR_NOOP("Open the Theme Designer")},
        {m_settingsAct, QT_TR_NOOP("&Settings"), QT_TR_NOOP("Open the settings")},
        {m_showFullProfileAct, QT_TR_NOOP("Show Full Profile"),
         QT_TR_NOOP("Show the full dive profile")},
        {m_showDetailsAct, QT_TR_NOOP("Show Details"), QT_TR_NOOP("Show the details")},
        {m_helpAct, QT_TR_NOOP("Online &Help"), QT_TR_NOOP("Open online help")},
        {m_aboutAct, QT_TR_NOOP("&About"), QT_TR_NOOP("About Vy LumiVane")},
    };
    for (const ActionText &entry : actionTexts) {
        // An action that has not been created yet is skipped rather than dereferenced.
        if (!entry.action)
            continue;
        entry.action->setText(tr(entry.text));
        entry.action->setStatusTip(tr(entry.statusTip));
    }

    // Buttons get only status tips. The directory-tree button, the label and the logo are not
    // listed, so they receive none here.
    struct ButtonTip
    {
        QToolButton *button;
        const char *statusTip;
    };
    const ButtonTip buttonTips[] = {
        {m_browseBtn, QT_TR_NOOP("Open an existing file")},
        {m_saveBtn, QT_TR_NOOP("Save the current file")},
        {m_saveUddfBtn, QT_TR_NOOP("Save the current file as a UDDF file")},
        {m_chartOptionsBtn, QT_TR_NOOP("Open the chart options")},
        {m_connectBtn, QT_TR_NOOP("Show the Connect tools")},
        {m_previousBtn, QT_TR_NOOP("Go to the previous file")},
        {m_nextBtn, QT_TR_NOOP("Go to the next file")},
    };
    for (const ButtonTip &entry : buttonTips) {
        if (entry.button)
            entry.button->setStatusTip(tr(entry.statusTip));
    }

    struct MenuTitle
    {
        QMenu *menu;
        const char *title;
    };
    // The menus were created without titles, so this is where they first get text.
    const MenuTitle menuTitles[] = {
        {m_fileMenu, QT_TR_NOOP("&File")},  {m_printMenu, QT_TR_NOOP("Print")},
        {m_toolsMenu, QT_TR_NOOP("Tools")}, {m_viewMenu, QT_TR_NOOP("View")},
        {m_helpMenu, QT_TR_NOOP("Help")},
    };
    for (const MenuTitle &entry : menuTitles) {
        if (entry.menu)
            entry.menu->setTitle(tr(entry.title));
    }

    // Trace item names are set again last, after the translators are in place.
    TraceItems::setItemNames(m_traces.plotCatalogue());
}

// A call with the current language does nothing unless it is the initial load, which always
// installs the translators. For example, newLanguage "de" gives the files vylumivane_de and qt_de.
// The views are refreshed with updateAll(true, true) only after startup.
void MainWindow::loadLanguage(QString newLanguage, bool initialLoad)
{
    if (!initialLoad && newLanguage == m_language)
        return;
    m_language = newLanguage;
    switchTranslator(m_appTranslator, QStringLiteral("vylumivane_%1").arg(newLanguage));
    switchTranslator(m_qtTranslator, QStringLiteral("qt_%1").arg(newLanguage));
    // tr() looks up the installed translators when it is called, so texts must be refreshed after
    // both switches.
    retranslate();
    if (!initialLoad)
        updateAll(true, true);
}

// Removing first keeps one translator object from being installed twice. If loading fails, it
// stays removed and texts fall back to their source strings. Files are searched in a translations
// folder beside the executable.
void MainWindow::switchTranslator(QTranslator &translator, const QString &fileName)
{
    QCoreApplication::removeTranslator(&translator);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    if (translator.load(fileName, folder))
        QCoreApplication::installTranslator(&translator);
}

void MainWindow::about()
{
    About dialog;
    // CustomizeWindowHint with only WindowTitleHint leaves a title bar without the usual buttons,
    // and the fixed-size hint stops resizing on Windows.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    dialog.setModal(true);
    dialog.exec();
    // Focus goes back to the main window once the modal dialog returns.
    activateWindow();
}
