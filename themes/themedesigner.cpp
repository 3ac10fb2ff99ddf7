/*
 * Runs the theme designer dialog. It looks up the numbered region buttons, region labels, standard
 * swatches and preview views on the form, wires their clicks, and keeps the current theme, the
 * selected region and the dialog's buttons in step with the theme list. Every colour edit is a
 * changeColorCommand pushed on the undo stack. Its redo and undo call applyColour, which stores
 * the colour, reruns the legibility check and refreshes the markers, buttons, swatches and
 * previews. Choosing a theme goes through selectTheme, which clears the modified mark and the undo
 * history. The port, port name, theme folder and geometry are read from settings while the dialog
 * is built and written back in the destructor.
 */
#include "themes/themedesigner.h"

#include "core/settingswriter.h"
#include "widgets/clickablelabel.h"
#include "widgets/dialogstyle.h"
#include "device/workerc.h"
#include "themes/graphicsscene.h"
#include "themes/previewscenes.h"
#include "ui_themedesigner.h"

#include <QColorDialog>
#include <QDebug>
#include <QDir>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QUndoStack>

const QString ThemeDesigner::SettingsGeometryKey
    = QStringLiteral("Settings/Geometry Theme Designer");
const QString ThemeDesigner::SettingsThemeDirectoryKey = QStringLiteral("Settings/Theme Directory");
const QString ThemeDesigner::SettingsComPortKey = QStringLiteral("Settings/Connect/Com Port");
const QString ThemeDesigner::SettingsComPortNameKey
    = QStringLiteral("Settings/Connect/Com Port Name");

namespace {

const QString WindowTitle = QStringLiteral("Vy Theme Designer");

// The twenty colours offered beside the colour dialog; entry 20 stays unset.
constexpr int StandardColourCount = 20;
constexpr std::array<std::array<int, 3>, StandardColourCount> StandardRgb {{
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
}};

// rgbSheet fills %1 to %3 with the red, green and blue values. Disabling the picker frame also
// disables the swatches inside it, and each swatch then turns grey whatever its colour.
const char SwatchSheet[] = ":enabled {background-color: rgb(%1,%2,%3); border: 1px solid black} "
                           ":disabled {background-color: rgb(150,150,150)}";
// Goes on the frame around the swatch that equals the region's colour. The frame loses its border
// when the picker frame is disabled.
const char MatchFrameSheet[]
    = ":enabled {border: 3px solid grey; border-style: double} :disabled {border: none}";
const char OtherColourFrameSheet[] = "border: 3px solid grey; border-style: double";

// Each chained arg() replaces the lowest % marker left in the pattern. For example, colour (128,
// 0, 0) with SwatchSheet gives "rgb(128,0,0)" in both places it is needed.
QString rgbSheet(const char *pattern, const QColor &colour)
{
    const Rgb rgb = rgbOf(colour);
    return QString::fromLatin1(pattern).arg(rgb.red).arg(rgb.green).arg(rgb.blue);
}

// Style sheets re-polish the widget even when unchanged; a colour change touches some eighty
// widgets, so only the ones whose sheet differs are set.
void setSheet(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// The dialog's style sheet: dark panel, borderless buttons, and the button classes chosen by a
// dynamic property, each with its plain, hover and pressed background.
QString dialogStyleSheet()
{
    // hoverEnd closes the hover rule. Only BtnWhiteNoIconLeft gives it a value; the other classes
    // keep the empty default.
    struct ButtonClass
    {
        const char *name;
        const char *background;
        const char *hover;
        const char *pressed;
        const char *further;
        const char *hoverEnd = "";
    };
    static const ButtonClass classes[] = {
        {"BtnWhite", "255, 255, 255", "229, 229, 229", "171, 171, 171",
         "; padding-left: 17Px; border: none"},
        {"BtnWhiteNoIcon", "255, 255, 255", "229, 229, 229", "171, 171, 171",
         "; padding-left: 3Px; border: none"},
        {"BtnWhiteNoIconLeft", "255, 255, 255", "229, 229, 229", "171, 171, 171",
         "; padding-left: 3Px; text-align: left; border: none", ";"},
        {"BtnYellow", "255, 221, 0", "229, 198, 0", "171, 148, 0", "; padding-left: 45px"},
        {"BtnYellowNoIcon", "255, 221, 0", "229, 198, 0", "171, 148, 0",
         "; padding-left: 3Px; border: none"},
        {"BtnGreyNoIcon", "225, 225, 225", "229, 241, 251", "204, 228, 247",
         "; padding-left: 3Px; border: none"},
    };
    QString sheet = QStringLiteral(
        "QDialog {background-color: rgb(62, 62, 62)}"
        "QLabel {color: black}"
        "QPushButton {color: black; padding-right: 6px; border: none; text-align:center}"
        "QPushButton:!enabled {color: rgb(97, 97, 97)}");
    // Each class adds three rules. For BtnWhite the first is "*[BtnWhite=true] {background-color:
    // rgb(255, 255, 255); padding-left: 17Px; border: none}", followed by its hover and pressed
    // rules, which hold only the hover and pressed backgrounds.
    for (const ButtonClass &c : classes) {
        const QString name = QString::fromLatin1(c.name);
        sheet += QStringLiteral("*[%1=true] {background-color: rgb(%2)%3}")
                     .arg(name, QLatin1String(c.background), QLatin1String(c.further));
        sheet += QStringLiteral("*[%1=true]:hover {background-color: rgb(%2)%3}")
                     .arg(name, QLatin1String(c.hover), QLatin1String(c.hoverEnd));
        sheet += QStringLiteral("*[%1=true]:pressed {background-color: rgb(%2)}")
                     .arg(name, QLatin1String(c.pressed));
    }
    sheet
        += QStringLiteral("QProgressBar {border: 3px solid black; background: black}"
                          "QProgressBar::chunk {background-color: rgb(0, 180, 255); width: 1Px;}");
    return sheet;
}

} // namespace

ThemeDesigner::ThemeDesigner(WorkerC *worker, int messageLevel, QWidget *parent)
    : QDialog(parent), ui(new Ui::ThemeDesigner), m_worker(worker), m_messageLevel(messageLevel)
{
    // The form must exist before anything else here. Every widget lookup and connection below
    // searches the children that setupUi creates.
    ui->setupUi(this);
    applyLook();

    // Both the click connections and the frame and swatch code index these lists, so they are
    // filled before anything uses them.
    buildWidgetLists();
    connectColourClicks();
    for (int i = 0; i < StandardColourCount; ++i) {
        const auto &rgb = StandardRgb.at(std::size_t(i));
        m_standardColours.at(std::size_t(i)) = QColor(rgb[0], rgb[1], rgb[2]);
    }

    ui->labelWarning2->setText(tr("Due to some of your chosen colours\n"
                                  "being too similar, you will not be\n"
                                  "able to save your theme.\n"
                                  "\n"
                                  "Please refer to the current colours\n"
                                  "highlighted above for information on\n"
                                  "the colour combinations that have been\n"
                                  "rejected and make adjustments to\n"
                                  "complete your theme."));
    ui->labelWarning1->hide();
    ui->labelWarning2->hide();
    // At this point no check has failed and the theme counts as valid, so the region labels are
    // plain and both warnings stay hidden.
    updateValidityMarkers();

    // The undo stack must exist before the first selectTheme, which clears it. updateButtons
    // checks for a null stack only because it can run earlier.
    m_undoStack = new QUndoStack(this);
    readSettings();
    // The previews do not exist yet, so selectRegion skips them. setUpPreviews then passes them
    // this region itself.
    selectRegion(0);
    // Built before the theme is chosen, so selectTheme's refresh already redraws them.
    setUpPreviews();

    // The stored folder is applied as a chosen one: m_themeDirectory starts empty.
    setThemeDirectory(
        QSettings().value(SettingsThemeDirectoryKey, defaultThemeDirectory()).toString());
    fillCustomCombos();
    selectThemeByName(BuiltInThemes::DefaultName);

    // Nothing goes to the worker yet: the port opens on demand.
    connectWorker();
    updateStatusStr(m_connectionStatus, QString());
    fillComPortList();
    updateButtons();
}

ThemeDesigner::~ThemeDesigner()
{
    // At message level 1 or higher, entering and leaving the destructor is logged.
    if (m_messageLevel >= 1)
        qDebug().noquote() << "ThemeDesigner::~ThemeDesigner()";
    // Worker traffic is stopped first, then the port, theme folder and geometry are stored while
    // the members still hold them. The form is freed last.
    stopWorkerTraffic();
    writeSettings();
    delete ui;
    if (m_messageLevel >= 1)
        qDebug().noquote() << "ThemeDesigner::~ThemeDesigner() Finished";
}

QString ThemeDesigner::defaultThemeDirectory()
{
    // The default theme folder is a fixed subfolder of the user's writable documents location.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/Vy/Vy Orbic Theme Files");
}

void ThemeDesigner::applyLook()
{
    ui->topRow->setStyleSheet(QStringLiteral("#topRow {background-color: rgb(62, 62, 62)}"));
    ui->widgetToolBar->setStyleSheet(
        QStringLiteral("#widgetToolBar {background-color: rgb(62, 62, 62)}"));
    // These dynamic properties pick the button classes that dialogStyleSheet defines. They are set
    // before the dialog's sheet is applied, so the polish that applying it triggers already sees
    // them.
    ui->closeBtn->setProperty("BtnWhiteNoIcon", true);
    for (QPushButton *button :
         {ui->searchBtn, ui->saveBtn, ui->saveAsBtn, ui->deleteBtn, ui->undoBtn, ui->redoBtn})
        button->setProperty("BtnWhite", true);
    ui->statusBtn->setProperty("BtnYellow", true);
    ui->uploadBtn->setProperty("BtnYellow", true);
    ui->directoryBtn->setProperty("BtnGreyNoIcon", true);
    ui->saveAs1Btn->setProperty("BtnYellowNoIcon", true);
    ui->saveAs2Btn->setProperty("BtnYellowNoIcon", true);
    // The two slot Save As buttons start hidden. updateButtons shows each one when its slot needs
    // it.
    ui->saveAs1Btn->hide();
    ui->saveAs2Btn->hide();
    setStyleSheet(dialogStyleSheet());

    // These sheets are set on single widgets and add to the dialog's sheet. They give the buttons
    // their images and the enabled and disabled looks of those images.
    ui->searchBtn->setStyleSheet(QStringLiteral(
        "QPushButton {margin-top: 1px;margin-bottom: 1px;background-image: "
        "url(:/Images/search.png);background-repeat: no-repeat;background-position: left "
        "middle;background-origin: margin}QPushButton:!enabled {background-image: "
        "url(:/Images/search_disabled.png)}"));
    ui->statusBtn->setStyleSheet(
        QStringLiteral("QPushButton {margin-top: 1px;margin-bottom: 1px;background-repeat: "
                       "no-repeat;background-position: left middle;background-origin: margin}"));
    ui->uploadBtn->setStyleSheet(QStringLiteral(
        "QPushButton {background-image: url(:/Images/uploadsmall.png);background-repeat: "
        "no-repeat;background-position: left middle;background-origin: "
        "margin}QPushButton:!enabled {background-image: url(:/Images/uploadsmall_disabled.png)}"));
    ui->comPortCombo->setStyleSheet(QStringLiteral(
        "QComboBox {background-color: white;border:none;padding: 1px 18px 1px 10px;min-width: "
        "6em;font: normal 10pt 'OpenSans-Light';color: rgb(97, 97, 97);}QComboBox::down-arrow "
        "{image: url(:/Images/dropdownarrow.png)}QComboBox::drop-down {subcontrol-origin: "
        "padding;subcontrol-position: top right;width: 35px;border-left-width: "
        "1px;border-left-color: darkgray;border-left-style: solid;border-top-right-radius: "
        "3px;border-bottom-right-radius: 3px;}QComboBox QAbstractItemView {min-height: "
        "100px;padding-left: 10px;border: none;selection-color: black;font: normal 10pt "
        "'OpenSans-Light'}"));

    ui->comPortCombo->setWhatsThis(tr("Select device port number \u2013 Nothing listed? Click "
                                      "Search to auto find connected devices."));
    ui->searchBtn->setWhatsThis(tr("Search for devices."));
    ui->statusBtn->setWhatsThis(tr("Establish connection to device."));
}

void ThemeDesigner::buildWidgetLists()
{
    // Builds the numbered object names with two zero-padded digits. For example, ("colorSelector",
    // 3) gives "colorSelector03".
    const auto name = [](const char *stem, int i) {
        return QString::fromLatin1(stem) + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < NamedRegionCount; ++i) {
        m_colourButtons << findChild<ClickableLabel *>(name("colorSelector", i));
        m_regionLabels << findChild<ClickableLabel *>(name("labelSelector", i));
    }
    // Runs to StandardColourCount inclusive, giving 21 labels and frames (00 to 20). Entry 20 is
    // the swatch that shows a colour outside the standard set.
    for (int i = 0; i <= StandardColourCount; ++i) {
        m_standardColourLabels << findChild<ClickableLabel *>(name("standardColor", i));
        m_standardFrames << findChild<QWidget *>(name("standardFrame", i));
    }
    // The large view is view 0. The small views follow in order, from mimicViewSmall0 up to
    // ViewCount - 2.
    m_views << ui->mimicViewLarge;
    for (int i = 0; i < PreviewScenes::ViewCount - 1; ++i)
        m_views << findChild<QGraphicsView *>(QStringLiteral("mimicViewSmall%1").arg(i));
}

void ThemeDesigner::connectColourClicks()
{
    for (int i = 0; i < NamedRegionCount; ++i) {
        // Each lambda captures its loop index, so one handler serves every region. A click on a
        // region's colour button and a click on its label do the same thing.
        connect(m_colourButtons.at(i), &ClickableLabel::clicked, this,
                [this, i] { onRegionSelectorColor(i); });
        connect(m_regionLabels.at(i), &ClickableLabel::clicked, this,
                [this, i] { onRegionSelectorLabel(i); });
    }
    for (int i = 0; i <= StandardColourCount; ++i) {
        connect(m_standardColourLabels.at(i), &ClickableLabel::clicked, this,
                [this, i] { onStandardColorLabel(i); });
    }
}

void ThemeDesigner::setUpPreviews()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Scales the preview text by the screen's logical DPI against 96. For example, 144 DPI gives
    // 1.5; without a primary screen the factor is 1.0.
    const double fontFactor = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    m_previews = new PreviewScenes(m_themes, fontFactor, this);
    m_previews->setCurrentTheme(m_currentTheme);
    m_previews->setSelectedRegion(m_selectedRegion);
    for (int view = 0; view < PreviewScenes::ViewCount; ++view) {
        m_views.at(view)->setScene(m_previews->scene(view));
        m_views.at(view)->setRenderHint(QPainter::Antialiasing);
    }
    // A region clicked in a preview becomes the selected region, the same as a click on its button
    // or label.
    connect(m_previews, &PreviewScenes::regionChosen, this, [this](int region) {
        selectRegion(region);
        updateColourButtons();
    });
    connect(m_previews, &PreviewScenes::selectionHidden, this, [this] { selectRegion(-1); });
    m_previews->drawAll();
}

void ThemeDesigner::readSettings()
{
    // Keys that were never stored read as empty strings, and an empty port stays empty.
    const QSettings settings;
    m_comPort = settings.value(SettingsComPortKey).toString();
    m_comPortName = settings.value(SettingsComPortNameKey).toString();
}

void ThemeDesigner::writeSettings() const
{
    SettingsWriter writer;
    QSettings &settings = writer.settings();
    settings.setValue(SettingsGeometryKey, saveGeometry());
    settings.setValue(SettingsThemeDirectoryKey, m_themeDirectory);
    settings.setValue(SettingsComPortKey, m_comPort);
    settings.setValue(SettingsComPortNameKey, m_comPortName);
}

void ThemeDesigner::showEvent(QShowEvent *event)
{
    // Restored on every show, not only the first. When nothing is stored, the empty array fails to
    // restore and the window keeps its current geometry.
    restoreGeometry(QSettings().value(SettingsGeometryKey).toByteArray());
    QDialog::showEvent(event);
}

// ---- The theme list and the current theme ----

int ThemeDesigner::fillThemeList(const QString &nameToSelect)
{
    QListWidget *list = ui->listWidgetThemes;
    {
        // The blocker stops currentItemChanged from firing while the list is cleared and refilled;
        // otherwise the list's slot would switch themes on every step. It ends before
        // setCurrentItem below, so that selection does reach the slot.
        const QSignalBlocker blocker(list);
        list->clear();
        for (int i = 0; i < m_themes.size(); ++i) {
            const ColourTheme &theme = m_themes.at(i);
            // Themes held for the display's slots are left out of the list.
            if (theme.isDeviceSlot())
                continue;
            auto *item = new QListWidgetItem(theme.name);
            // Sorting moves the rows, so each item keeps the index of its theme in m_themes.
            item->setData(Qt::UserRole, i);
            if (theme.kind == ThemeKind::BuiltIn) {
                QFont font = item->font();
                font.setWeight(QFont::Bold);
                item->setFont(font);
            }
            list->addItem(item);
        }
        list->sortItems(Qt::AscendingOrder);
        // The extra 5 pixels keep the widest sorted name from being cut off.
        list->setMinimumWidth(list->sizeHintForColumn(0) + 5);
    }
    if (nameToSelect.isEmpty())
        return -1;
    // With two items of the same name, the first one after sorting is chosen. The returned row is
    // that item's row after sorting.
    const QList<QListWidgetItem *> found = list->findItems(nameToSelect, Qt::MatchExactly);
    if (found.isEmpty())
        return -1;
    list->setCurrentItem(found.first());
    m_themeChosen = true;
    return list->currentRow();
}

void ThemeDesigner::selectTheme(int index)
{
    // Edits start afresh: the modified mark is cleared, and undo commands recorded for the
    // previous theme are dropped.
    m_modified = false;
    m_undoStack->clear();
    const ColourTheme &theme = m_themes.at(index);
    m_currentBuiltIn = theme.kind == ThemeKind::BuiltIn;
    m_currentThemeName = theme.name;
    m_currentThemeFile = theme.filePath;
    // The current index is set before the list item changes, because the list's slot may run
    // inside setCurrentItem.
    m_currentTheme = index;
    m_themeChosen = true;
    // When this changes the list's current item, the list's slot makes that item's theme
    // current at once; with two themes of one name, the first item's theme wins.
    const QList<QListWidgetItem *> found
        = ui->listWidgetThemes->findItems(m_currentThemeName, Qt::MatchExactly);
    if (!found.isEmpty())
        ui->listWidgetThemes->setCurrentItem(found.first());
    updateWindowTitle();
    // Keeps the same region selected but reads its colour from the newly current theme.
    selectRegion(m_selectedRegion);
    // The check runs before the markers and buttons are refreshed, since both read its results.
    checkCurrentTheme();
    updateValidityMarkers();
    updateColourButtons();
    updateButtons();
}

bool ThemeDesigner::selectThemeByName(const QString &name)
{
    const int index = m_themes.themeIndexByName(name);
    // An unknown name leaves the current theme and every field unchanged.
    if (index < 0)
        return false;
    selectTheme(index);
    return true;
}

void ThemeDesigner::updateWindowTitle()
{
    // The title is the fixed name, then " - " and the theme name when there is one, then " *"
    // while edits are unsaved.
    QString title = WindowTitle;
    if (!m_currentThemeName.isEmpty())
        title += QStringLiteral(" - ") + m_currentThemeName;
    if (m_modified)
        title += QStringLiteral(" *");
    setWindowTitle(title);
}

// ---- The legibility check ----

void ThemeDesigner::checkCurrentTheme()
{
    // The failed flags come from the check, and validity is then read from the theme's own valid
    // flag. An index that is not in the list counts as invalid.
    m_checkFailed = m_themes.checkThemeValidity(m_currentTheme, m_messageLevel).failed;
    m_currentValid = m_themes.contains(m_currentTheme) && m_themes.at(m_currentTheme).valid;
}

void ThemeDesigner::updateValidityMarkers()
{
    const std::array<bool, NamedRegionCount> marked = ThemeValidity::markedRegions(m_checkFailed);
    for (int region = 0; region < NamedRegionCount; ++region) {
        // The plain name with one "&": a label without a buddy would show "&&" as two.
        QString text = ColourRegions::name(region);
        if (marked[std::size_t(region)])
            text += QStringLiteral(" !!!");
        ClickableLabel *label = m_regionLabels.at(region);
        label->setText(text);
        setSheet(label,
                 marked[std::size_t(region)] ? QStringLiteral("color: red")
                                             : QStringLiteral("color: black"));
    }
    // Both warnings show exactly when the current theme is invalid.
    ui->labelWarning1->setVisible(!m_currentValid);
    ui->labelWarning2->setVisible(!m_currentValid);
}

// ---- Colour editing ----

void ThemeDesigner::selectRegion(int region)
{
    m_selectedRegion = region;
    if (m_previews)
        m_previews->setSelectedRegion(region);
    int match = -1;
    // With no region, the picker frame is disabled, the name is cleared and the region colour is
    // set to black. No swatch matches, so the other-colour frame is hidden.
    if (region == -1) {
        ui->colorPickerFrame->setEnabled(false);
        ui->labelRegionName->setText(QString());
        m_regionColour = QColor(0, 0, 0);
    } else {
        ui->colorPickerFrame->setEnabled(true);
        ui->labelRegionName->setTextFormat(Qt::PlainText);
        ui->labelRegionName->setText(ColourRegions::name(region));
        m_regionColour = themeColour(m_currentTheme, region);
        // Finds the first standard colour equal to the region's colour. For example, (128, 0, 0)
        // matches entry 1, while (10, 20, 30) matches none and leaves match at -1.
        for (int i = 0; i <= StandardColourCount; ++i) {
            if (m_standardColours.at(std::size_t(i)) == m_regionColour) {
                match = i;
                break;
            }
        }
    }
    // Only the matching frame gets the double border. Swatch sheets are set again on every call,
    // but setSheet skips any that have not changed.
    for (int i = 0; i < StandardColourCount; ++i) {
        setSheet(m_standardFrames.at(i),
                 i == match ? QString::fromLatin1(MatchFrameSheet) : QString());
        setSheet(m_standardColourLabels.at(i),
                 rgbSheet(SwatchSheet, m_standardColours.at(std::size_t(i))));
    }
    QWidget *otherFrame = m_standardFrames.at(StandardColourCount);
    // A colour outside the standard set is shown in the extra swatch, with its frame visible.
    if (region != -1 && match == -1) {
        setSheet(otherFrame, QString::fromLatin1(OtherColourFrameSheet));
        setSheet(m_standardColourLabels.at(StandardColourCount),
                 rgbSheet(SwatchSheet, themeColour(m_currentTheme, region)));
        otherFrame->show();
    } else {
        otherFrame->hide();
    }
}

QColor ThemeDesigner::themeColour(int theme, int region) const
{
    return m_themes.themeColour(theme, region);
}

void ThemeDesigner::applyColour(int theme, int region, const QColor &colour)
{
    // Casting to unsigned turns -1 into a very large value, so a negative region fails the same
    // bound check as one that is too large. The call then changes nothing.
    if (!m_themes.contains(theme) || unsigned(region) >= unsigned(RegionCount))
        return;
    m_themes.at(theme).colours.at(std::size_t(region)) = colour;
    // Undoing an edit also sets the modified mark, even if it brings back the saved colours.
    m_modified = true;
    updateWindowTitle();
    // The check runs on the theme that was edited, and the current validity is taken from that
    // theme's flag.
    m_checkFailed = m_themes.checkThemeValidity(theme, m_messageLevel).failed;
    m_currentValid = m_themes.at(theme).valid;
    updateValidityMarkers();
    updateButtons();
    // Re-selecting the same region refreshes the matched frame and the other-colour swatch for the
    // new colour.
    selectRegion(m_selectedRegion);
    updateColourButtons();
}

void ThemeDesigner::updateColourButtons()
{
    for (int i = 0; i < NamedRegionCount; ++i) {
        // Only the named regions have buttons. If the current index is not in the list, every
        // button shows black.
        const QColor colour
            = m_themes.contains(m_currentTheme) ? themeColour(m_currentTheme, i) : QColor(0, 0, 0);
        setSheet(m_colourButtons.at(i), rgbSheet("background-color: rgb(%1,%2,%3)", colour));
    }
    // The previews are redrawn on every refresh, once they exist.
    if (m_previews) {
        m_previews->setCurrentTheme(m_currentTheme);
        m_previews->drawAll();
    }
}

void ThemeDesigner::onRegionSelectorColor(int region)
{
    selectRegion(region);
    if (m_previews)
        m_previews->showSelectedRegionPage();
}

void ThemeDesigner::onRegionSelectorLabel(int region)
{
    onRegionSelectorColor(region);
}

void ThemeDesigner::pushColour(const QColor &colour)
{
    // QUndoStack::push runs the command's redo at once, and redo stores the colour through
    // applyColour. The command records the region's old colour before that happens.
    m_undoStack->push(new changeColorCommand(this, m_currentTheme, m_selectedRegion, colour));
    updateButtons();
}

void ThemeDesigner::onStandardColorLabel(int color)
{
    // Swatch 20 is the other-colour swatch, and clicking it opens the colour dialog.
    if (color == StandardColourCount) {
        on_pushButtonMoreColors_clicked();
        return;
    }
    if (color < 0 || color >= StandardColourCount)
        return;
    // No swatch click does anything while no region is selected (-1).
    if (unsigned(m_selectedRegion) >= unsigned(RegionCount))
        return;
    pushColour(m_standardColours.at(std::size_t(color)));
}

void ThemeDesigner::on_pushButtonMoreColors_clicked()
{
    QColorDialog dialog;
    // The dialog opens on the region's current colour. The region is checked only after the dialog
    // closes, and a cancelled dialog changes nothing.
    dialog.setCurrentColor(m_regionColour);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (unsigned(m_selectedRegion) >= unsigned(RegionCount))
        return;
    pushColour(dialog.selectedColor());
}

void ThemeDesigner::on_undoBtn_clicked()
{
    m_undoStack->undo();
    updateButtons();
}

void ThemeDesigner::on_redoBtn_clicked()
{
    m_undoStack->redo();
    updateButtons();
}

// ---- Buttons and closing ----

void ThemeDesigner::updateButtons()
{
    // The stack may still be null when this runs during construction.
    ui->undoBtn->setEnabled(m_undoStack && m_undoStack->canUndo());
    ui->redoBtn->setEnabled(m_undoStack && m_undoStack->canRedo());
    ui->closeBtn->setEnabled(true);
    const bool themeValid = m_themes.contains(m_currentTheme) && m_currentValid;
    // Save needs a valid theme with unsaved edits that is not built in. Save As needs a valid
    // theme and only that a theme has been chosen, so a built-in theme can be saved under a new
    // name.
    ui->saveBtn->setEnabled(themeValid && m_modified && !m_currentBuiltIn);
    ui->saveAsBtn->setEnabled(themeValid && m_themeChosen);
    ui->deleteBtn->setEnabled(!m_currentBuiltIn);
    ui->directoryBtn->setEnabled(true);
    // A slot's Save As is there when it holds colours read from the display that match no
    // stored theme.
    ui->saveAs1Btn->setVisible(m_themes.isDeviceSlot(m_custom1.theme)
                               && m_themes.deviceSlotDefined(1));
    ui->saveAs2Btn->setVisible(m_themes.isDeviceSlot(m_custom2.theme)
                               && m_themes.deviceSlotDefined(2));

    // The serial-port row follows the link state.
    const int status = m_connectionStatus;
    // The port combo and connect button are enabled only when the status is 1 or the link is up.
    const bool idle = status == 1 || linkUp();
    ui->statusBtn->setEnabled(idle);
    ui->comPortCombo->setEnabled(idle);
    // Search stays enabled during a search so that the same button can abort it; its text shows
    // the search state.
    ui->searchBtn->setEnabled(idle || status == WorkerC::StatusSearching);
    ui->searchBtn->setText(status == WorkerC::StatusSearching      ? tr("ABORT")
                               : status == WorkerC::StatusAborting ? tr("ABORTING")
                                                                   : tr("SEARCH"));
    ui->statusBtn->setStyleSheet(linkUp() ? QString::fromLatin1(DialogStyle::statusWithPicture)
                                          : QString::fromLatin1(DialogStyle::statusWithoutPicture));
    ui->statusBtn->setWhatsThis(m_worker && m_worker->isDeviceRecordValid()
                                    ? tr("Click to view connected device information.")
                                    : tr("Establish connection to device."));
    // Upload needs a live link and at least one of the two custom slots ticked.
    ui->uploadBtn->setEnabled(
        linkUp() && (ui->checkBoxCustom1->isChecked() || ui->checkBoxCustom2->isChecked()));
}

void ThemeDesigner::on_closeBtn_clicked()
{
    // If askSaveModified returns 0 (cancelled, or the save failed), the dialog stays open.
    if (m_modified && askSaveModified(true, nullptr) == 0)
        return;
    accept();
}

void ThemeDesigner::reject()
{
    // Escape and the window's close control take the same path as CLOSE, so that unsaved edits
    // meet the same question wherever the user leaves from.
    on_closeBtn_clicked();
}

// ---- changeColorCommand ----

changeColorCommand::changeColorCommand(ThemeDesigner *designer, int theme, int region,
                                       const QColor &newColour, QUndoCommand *parent)
    : QUndoCommand(parent),
      m_designer(designer),
      m_theme(theme),
      m_region(region),
      m_oldColour(designer->themeColour(theme, region)),
      m_newColour(newColour)
{
}

changeColorCommand::~changeColorCommand() = default;

void changeColorCommand::undo()
{
    // Both directions go through applyColour, so undo and redo refresh the dialog just as the
    // first change did.
    m_designer->applyColour(m_theme, m_region, m_oldColour);
    // The text names the new colour whether the command was undone or redone.
    setTextFromNewColour();
}

void changeColorCommand::redo()
{
    m_designer->applyColour(m_theme, m_region, m_newColour);
    setTextFromNewColour();
}

void changeColorCommand::setTextFromNewColour()
{
    const Rgb rgb = rgbOf(m_newColour);
    // For example, a new colour of (255, 0, 0) gives "New Color 255 0 0".
    setText(QObject::tr("New Color %1 %2 %3").arg(rgb.red).arg(rgb.green).arg(rgb.blue));
}
