// The theme designer dialog: its form, the theme list and current theme after construction, its
// settings, colour editing with undo and redo, the legibility markers, the previews as the user
// sees them, and leaving the dialog.

#include "widgets/clickablelabel.h"
#include "scenefixtures.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"
#include "themefixtures.h"
#include "themes/graphicsscene.h"
#include "themes/previewscenes.h"
#include "themes/regionpickers.h"
#include "themes/themedesigner.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGraphicsView>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <memory>

namespace {

constexpr int VySmart = 0;
constexpr int VyCandy = 2;

QString twoDigits(const char *stem, int i)
{
    return QString::fromLatin1(stem) + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
}

template<typename T>
T *child(const QWidget &dialog, const QString &name)
{
    return dialog.findChild<T *>(name);
}

QPushButton *button(const QWidget &dialog, const char *name)
{
    return child<QPushButton>(dialog, QString::fromLatin1(name));
}

QString labelText(const QWidget &dialog, const char *name)
{
    return child<QLabel>(dialog, QString::fromLatin1(name))->text();
}

QGraphicsView *view(const QWidget &dialog, int index)
{
    return child<QGraphicsView>(dialog,
                                index == 0 ? QStringLiteral("mimicViewLarge")
                                           : QStringLiteral("mimicViewSmall%1").arg(index - 1));
}

void click(const QWidget &dialog, const QString &clickable)
{
    auto *label = child<ClickableLabel>(dialog, clickable);
    QVERIFY2(label, qPrintable(clickable));
    QTest::mouseClick(label, Qt::LeftButton);
}

void clickSwatch(const QWidget &dialog, int swatch)
{
    click(dialog, twoDigits("standardColor", swatch));
}

// Turns the large preview to a page by clicking the small preview of that page.
void showPage(const ThemeDesigner &designer, int page)
{
    releaseAt(*designer.previews()->scene(PreviewScenes::FirstPageView + page), QPointF(0, 0),
              Qt::LeftButton);
}

QPointF pickerCentre(int region)
{
    return QPointF(RegionPickers::picker(region).centre) + QPointF(-200, -120);
}

QColor pixelAt(QGraphicsView *graphicsView, const QImage &image, const QPointF &scenePoint)
{
    return image.pixelColor(graphicsView->mapFromScene(scenePoint));
}

} // namespace

class TestThemeDesigner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formInventory();
    void themeListAfterConstruction();
    void settingsWrittenAndReadBack();
    void undoAndRedo();
    void standardColourMarks_data();
    void standardColourMarks();
    void noRegionSelected();
    void colourDialog();
    void validityMarkers();
    void regionLabelsShowOneAmpersand_data();
    void regionLabelsShowOneAmpersand();
    void previewPixels_data();
    void previewPixels();
    void pagesShowTheirRegionsColours();
    void regionChoiceAndPages();
    void themeChoiceFromList();
    void escapeTakesTheClosePath();
    void pictures();

private:
    std::unique_ptr<ThemeDesigner> makeDesigner();

    QTemporaryDir m_folder;
    std::unique_ptr<ThemeDesigner> m_designer;
};

void TestThemeDesigner::initTestCase()
{
    const QString failed = ProgramLook::apply();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY(m_folder.isValid());
    // A file theme named like a built-in, and one whose lower-case name sorts after every
    // upper-case one.
    const QDir dir(m_folder.path());
    QVERIFY(writeTestFile(dir, QStringLiteral("a.thm"),
                          themeLine("Vy Candy", BuiltInThemes::colours(VySmart))));
    QVERIFY(writeTestFile(dir, QStringLiteral("b.thm"),
                          themeLine("aqua", BuiltInThemes::colours(VyCandy))));
}

void TestThemeDesigner::init()
{
    QSettings().clear();
    QSettings().setValue(ThemeDesigner::SettingsThemeDirectoryKey, m_folder.path());
    m_designer = makeDesigner();
}

void TestThemeDesigner::cleanup()
{
    m_designer.reset();
}

std::unique_ptr<ThemeDesigner> TestThemeDesigner::makeDesigner()
{
    return std::make_unique<ThemeDesigner>(nullptr, 0, nullptr);
}

void TestThemeDesigner::formInventory()
{
    const ThemeDesigner &d = *m_designer;
    QCOMPARE(d.objectName(), QStringLiteral("ThemeDesigner"));
    QCOMPARE(child<QTabWidget>(d, QStringLiteral("tabWidget"))->currentIndex(), 0);
    for (int i = 0; i < NamedRegionCount; ++i) {
        const auto *colourButton = child<ClickableLabel>(d, twoDigits("colorSelector", i));
        QVERIFY(colourButton);
        QCOMPARE(colourButton->size(), QSize(30, 18));
        QVERIFY(colourButton->text().isEmpty());
        QVERIFY(child<ClickableLabel>(d, twoDigits("labelSelector", i)));
    }
    for (int i = 0; i <= 20; ++i) {
        QVERIFY(child<ClickableLabel>(d, twoDigits("standardColor", i)));
        QCOMPARE(child<QWidget>(d, twoDigits("standardFrame", i))->maximumSize(), QSize(30, 30));
    }
    QCOMPARE(view(d, 0)->maximumSize(), QSize(510, 350));
    for (int i = 1; i < PreviewScenes::ViewCount; ++i) {
        QVERIFY(view(d, i));
        QCOMPARE(view(d, i)->maximumSize(), QSize(206, 126));
        QCOMPARE(view(d, i)->scene(), d.previews()->scene(i));
    }
    QCOMPARE(view(d, 0)->scene(), d.previews()->scene(0));

    struct ToolButton
    {
        const char *name;
        const char *text;
        bool icon;
    };
    for (const ToolButton &b : {ToolButton {"saveBtn", "SAVE", true},
                                {"saveAsBtn", "SAVE AS", false},
                                {"deleteBtn", "DELETE", true},
                                {"undoBtn", "UNDO", true},
                                {"redoBtn", "REDO", true},
                                {"closeBtn", "CLOSE", false},
                                {"pushButtonMoreColors", "More Colours...", false}}) {
        QVERIFY2(button(d, b.name), b.name);
        QCOMPARE(button(d, b.name)->text(), QString::fromLatin1(b.text));
        QCOMPARE(!button(d, b.name)->icon().isNull(), b.icon);
    }
    // The folder button shows the theme folder.
    QCOMPARE(button(d, "directoryBtn")->text(), m_folder.path());
    QVERIFY(button(d, "directoryBtn")->isEnabled());
    // A built-in theme without edits can only be saved under a new name.
    QVERIFY(!button(d, "saveBtn")->isEnabled());
    QVERIFY(button(d, "saveAsBtn")->isEnabled());
    QVERIFY(!button(d, "deleteBtn")->isEnabled());
    // Not connected: the port row offers a reconnect and a search, there is nothing to upload
    // to, and with no slot read the slot lists say so.
    QCOMPARE(button(d, "statusBtn")->text(), QStringLiteral("RECONNECT"));
    QCOMPARE(button(d, "searchBtn")->text(), QStringLiteral("SEARCH"));
    for (const char *name : {"searchBtn", "statusBtn"})
        QVERIFY2(button(d, name)->isEnabled(), name);
    QVERIFY(child<QComboBox>(d, QStringLiteral("comPortCombo"))->isEnabled());
    QVERIFY(!button(d, "uploadBtn")->isEnabled());
    for (const char *name : {"comboBoxCustom1", "comboBoxCustom2"}) {
        const auto *slotList = child<QComboBox>(d, QString::fromLatin1(name));
        QVERIFY(!slotList->isEnabled());
        QCOMPARE(slotList->currentText(), QStringLiteral("No Connection"));
    }
    QVERIFY(button(d, "closeBtn")->isEnabled());
    QCOMPARE(labelText(d, "label"), QStringLiteral("CUSTOM 1"));
    QCOMPARE(labelText(d, "label_2"), QStringLiteral("CUSTOM 2"));
}

void TestThemeDesigner::themeListAfterConstruction()
{
    const ThemeDesigner &d = *m_designer;
    const QListWidget *list = child<QListWidget>(d, QStringLiteral("listWidgetThemes"));
    QStringList names;
    QList<bool> bold;
    for (int row = 0; row < list->count(); ++row) {
        names << list->item(row)->text();
        bold << (list->item(row)->font().weight() == QFont::Bold);
    }
    QCOMPARE(names,
             QStringList({"Vy Candy", "Vy Candy", "Vy Colour Blind", "Vy Monochrome Black",
                          "Vy Monochrome Green", "Vy Monochrome White", "Vy Smart", "aqua"}));
    // Exactly the six built-ins are bold; the file theme of a built-in's name is not.
    QCOMPARE(bold.count(true), 6);
    QCOMPARE(bold.at(names.indexOf(QStringLiteral("aqua"))), false);
    QCOMPARE(int(bold.at(0)) + int(bold.at(1)), 1);

    QCOMPARE(list->currentItem()->text(), QStringLiteral("Vy Smart"));
    QCOMPARE(d.currentTheme(), VySmart);
    QCOMPARE(d.selectedRegion(), 0);
    QCOMPARE(labelText(d, "labelRegionName"), QStringLiteral("Background"));
    QCOMPARE(labelText(d, "labelSelector04"), QStringLiteral("Setpoint, Icons & Frames"));
    QVERIFY(!d.isModified());
    QVERIFY(d.currentValid());
    QCOMPARE(d.windowTitle(), QStringLiteral("Vy Theme Designer - Vy Smart"));
    QVERIFY(!button(d, "undoBtn")->isEnabled());
    QVERIFY(!button(d, "redoBtn")->isEnabled());
    // The colour buttons show the current theme.
    QCOMPARE(child<QWidget>(d, QStringLiteral("colorSelector17"))->styleSheet(),
             QStringLiteral("background-color: rgb(0,0,255)"));
}

void TestThemeDesigner::settingsWrittenAndReadBack()
{
    m_designer.reset();
    QSettings().setValue(ThemeDesigner::SettingsComPortKey, QStringLiteral("/dev/ttyUSB3"));
    QSettings().setValue(ThemeDesigner::SettingsComPortNameKey, QStringLiteral("ttyUSB3"));
    m_designer = makeDesigner();
    m_designer->move(40, 30);
    m_designer->resize(1250, 930);
    m_designer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_designer.get()));
    const QSize size = m_designer->size();
    m_designer.reset();

    const QSettings settings;
    QCOMPARE(settings.value(ThemeDesigner::SettingsComPortKey).toString(),
             QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(settings.value(ThemeDesigner::SettingsComPortNameKey).toString(),
             QStringLiteral("ttyUSB3"));
    QCOMPARE(settings.value(ThemeDesigner::SettingsThemeDirectoryKey).toString(), m_folder.path());
    QVERIFY(!settings.value(ThemeDesigner::SettingsGeometryKey).toByteArray().isEmpty());

    // The next designer opens at the stored size.
    m_designer = makeDesigner();
    m_designer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_designer.get()));
    QCOMPARE(m_designer->size(), size);
}

void TestThemeDesigner::undoAndRedo()
{
    ThemeDesigner &d = *m_designer;
    QUndoStack *stack = d.undoStack();
    const ThemeColours before = d.themes().at(VySmart).colours;

    // Clicking the colour the region has already is a step of its own.
    clickSwatch(d, 0); // black, as the background is already
    QCOMPARE(stack->count(), 1);
    QVERIFY(d.isModified());
    QVERIFY(button(d, "undoBtn")->isEnabled());
    QCOMPARE(d.windowTitle(), QStringLiteral("Vy Theme Designer - Vy Smart *"));

    clickSwatch(d, 13); // red
    clickSwatch(d, 4); // navy
    QCOMPARE(stack->count(), 3);
    QCOMPARE(d.themeColour(VySmart, 0), QColor(0, 0, 128));
    button(d, "undoBtn")->click();
    button(d, "undoBtn")->click();
    QCOMPARE(d.themeColour(VySmart, 0), QColor(0, 0, 0));
    QVERIFY(button(d, "redoBtn")->isEnabled());
    // After an undo the step still names its new colour.
    QCOMPARE(stack->command(1)->text(), QStringLiteral("New Color 255 0 0"));

    button(d, "redoBtn")->click();
    QCOMPARE(d.themeColour(VySmart, 0), QColor(255, 0, 0));
    button(d, "undoBtn")->click();

    // A new change drops the redo history: only the first and the new change remain.
    clickSwatch(d, 19);
    QVERIFY(!button(d, "redoBtn")->isEnabled());
    QCOMPARE(stack->count(), 2);
    QCOMPARE(stack->command(0)->text(), QStringLiteral("New Color 0 0 0"));
    QCOMPARE(stack->command(1)->text(), QStringLiteral("New Color 255 255 255"));

    button(d, "undoBtn")->click();
    button(d, "undoBtn")->click();
    QVERIFY(!button(d, "undoBtn")->isEnabled());
    QCOMPARE(d.themes().at(VySmart).colours, before);
    QVERIFY(d.isModified());
    QCOMPARE(d.selectedRegion(), 0);

    // Making the theme current again starts afresh.
    d.selectTheme(VySmart);
    QVERIFY(!d.isModified());
    QCOMPARE(stack->count(), 0);
    QVERIFY(!button(d, "undoBtn")->isEnabled());
}

void TestThemeDesigner::standardColourMarks_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("bordered"); // the swatch frame 0-19 with the double border, or -1

    QTest::newRow("pure red is standard 13") << QColor(255, 0, 0) << 13;
    QTest::newRow("white is standard 19") << QColor(255, 255, 255) << 19;
    QTest::newRow("a colour of its own") << QColor(1, 2, 3) << -1;
}

void TestThemeDesigner::standardColourMarks()
{
    QFETCH(QColor, colour);
    QFETCH(int, bordered);
    ThemeDesigner &d = *m_designer;
    d.show();
    click(d, QStringLiteral("labelSelector05"));
    d.applyColour(d.currentTheme(), 5, colour);

    for (int i = 0; i < 20; ++i) {
        const QString sheet = child<QWidget>(d, twoDigits("standardFrame", i))->styleSheet();
        QCOMPARE(sheet.contains(QLatin1String("3px solid grey")), i == bordered);
    }
    QWidget *other = child<QWidget>(d, QStringLiteral("standardFrame20"));
    QCOMPARE(other->isVisible(), bordered == -1);
    if (bordered == -1) {
        QVERIFY(child<QWidget>(d, QStringLiteral("standardColor20"))
                    ->styleSheet()
                    .contains(QLatin1String("rgb(1,2,3)")));
    }
}

void TestThemeDesigner::noRegionSelected()
{
    ThemeDesigner &d = *m_designer;
    d.show();
    d.selectRegion(-1);
    QVERIFY(!child<QWidget>(d, QStringLiteral("colorPickerFrame"))->isEnabled());
    QVERIFY(labelText(d, "labelRegionName").isEmpty());
    QVERIFY(!child<QWidget>(d, QStringLiteral("standardFrame20"))->isVisible());
    for (int i = 0; i < 20; ++i)
        QVERIFY(child<QWidget>(d, twoDigits("standardFrame", i))->styleSheet().isEmpty());
    // A standard colour reached anyway changes nothing.
    QMetaObject::invokeMethod(&d, "onStandardColorLabel", Q_ARG(int, 13));
    QCOMPARE(d.undoStack()->count(), 0);
    QVERIFY(!d.isModified());
}

void TestThemeDesigner::colourDialog()
{
    ThemeDesigner &d = *m_designer;
    d.show();
    click(d, QStringLiteral("colorSelector14"));

    ModalResponder cancel;
    cancel.run([](QWidget *dialog) {
        auto *colours = qobject_cast<QColorDialog *>(dialog);
        QVERIFY(colours);
        // It opens on the region's colour.
        QCOMPARE(colours->currentColor(), QColor(0, 255, 0));
        colours->reject();
    });
    button(d, "pushButtonMoreColors")->click();
    QVERIFY(cancel.allStepsDone());
    QVERIFY2(cancel.errors().isEmpty(), qPrintable(cancel.errors().join('\n')));
    QCOMPARE(d.undoStack()->count(), 0);

    // Swatch 20 opens the dialog too; accepting it pushes one step with the chosen colour.
    d.applyColour(d.currentTheme(), 14, QColor(1, 2, 3));
    ModalResponder accept;
    accept.run([](QWidget *dialog) {
        auto *colours = qobject_cast<QColorDialog *>(dialog);
        QVERIFY(colours);
        colours->setCurrentColor(QColor(10, 200, 30));
        colours->accept();
    });
    clickSwatch(d, 20);
    QVERIFY(accept.allStepsDone());
    QCOMPARE(d.undoStack()->count(), 1);
    QCOMPARE(d.themeColour(d.currentTheme(), 14), QColor(10, 200, 30));
    QCOMPARE(d.undoStack()->command(0)->text(), QStringLiteral("New Color 10 200 30"));
}

void TestThemeDesigner::validityMarkers()
{
    ThemeDesigner &d = *m_designer;
    d.show();
    QWidget *warning1 = child<QWidget>(d, QStringLiteral("labelWarning1"));
    QWidget *warning2 = child<QWidget>(d, QStringLiteral("labelWarning2"));
    QVERIFY(!warning1->isVisible());

    // Warning text equal to its background fails one pair only.
    click(d, QStringLiteral("colorSelector03"));
    clickSwatch(d, 13);
    QVERIFY(!d.currentValid());
    QVERIFY(warning1->isVisible());
    QVERIFY(warning2->isVisible());
    QCOMPARE(labelText(d, "labelSelector02"), QStringLiteral("Warning Background !!!"));
    QCOMPARE(labelText(d, "labelSelector03"), QStringLiteral("Warning Text !!!"));
    QCOMPARE(child<QWidget>(d, QStringLiteral("labelSelector03"))->styleSheet(),
             QStringLiteral("color: red"));
    QCOMPARE(labelText(d, "labelSelector00"), QStringLiteral("Background"));
    QCOMPARE(child<QWidget>(d, QStringLiteral("labelSelector00"))->styleSheet(),
             QStringLiteral("color: black"));

    // A white background is too close to white text and to white warning text's pair partner.
    click(d, QStringLiteral("colorSelector00"));
    clickSwatch(d, 19);
    QCOMPARE(labelText(d, "labelSelector00"), QStringLiteral("Background !!!"));
    QCOMPARE(labelText(d, "labelSelector01"), QStringLiteral("General Foreground Text !!!"));

    button(d, "undoBtn")->click();
    button(d, "undoBtn")->click();
    QVERIFY(d.currentValid());
    QVERIFY(!warning1->isVisible());
    QCOMPARE(labelText(d, "labelSelector03"), QStringLiteral("Warning Text"));
}

void TestThemeDesigner::regionLabelsShowOneAmpersand_data()
{
    QTest::addColumn<int>("region");
    QTest::addColumn<QString>("seen");
    QTest::newRow("4") << 4 << QStringLiteral("Setpoint, Icons & Frames");
    QTest::newRow("10") << 10 << QStringLiteral("Information & Icons Background");
    QTest::newRow("11") << 11 << QStringLiteral("Information & Icons Foreground");
}

// A label without a buddy draws its text as it is: an ampersand is no mnemonic marker there,
// so a doubled one shows as two. The names are measured as drawn, against the font's own width
// of the text the user must read.
void TestThemeDesigner::regionLabelsShowOneAmpersand()
{
    QFETCH(int, region);
    QFETCH(QString, seen);
    m_designer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_designer.get()));
    auto *label = child<ClickableLabel>(*m_designer, twoDigits("labelSelector", region));
    QVERIFY(label);
    QVERIFY(!label->buddy());
    // The width of the drawn text: from the first to the last column with ink.
    const auto inkWidth = [label] {
        const QImage image = label->grab().toImage();
        const QColor ground = image.pixelColor(0, 0);
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green())
                        + qAbs(c.blue() - ground.blue())
                    > 192) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        }
        return first < 0 ? 0 : last - first + 1;
    };
    const QFontMetrics metrics(label->font());
    constexpr int Tolerance = 2;
    QCOMPARE(label->text(), seen);
    QVERIFY(label->width() >= label->sizeHint().width());
    const int shown = inkWidth();
    QVERIFY2(qAbs(shown - metrics.boundingRect(seen).width()) <= Tolerance,
             qPrintable(QStringLiteral("%1 px").arg(shown)));

    // The name with a doubled ampersand draws both.
    QString doubled = seen;
    doubled.replace(QStringLiteral("&"), QStringLiteral("&&"));
    label->setText(doubled);
    label->resize(label->sizeHint().expandedTo(label->size()));
    const int shownDoubled = inkWidth();
    QVERIFY2(qAbs(shownDoubled - metrics.boundingRect(doubled).width()) <= Tolerance,
             qPrintable(QStringLiteral("%1 px").arg(shownDoubled)));
    QVERIFY(shownDoubled - shown >= metrics.horizontalAdvance(QLatin1Char('&')) - Tolerance);
}

void TestThemeDesigner::previewPixels_data()
{
    QTest::addColumn<int>("theme");
    QTest::newRow("Vy Smart") << VySmart;
    QTest::newRow("Vy Candy") << VyCandy;
}

void TestThemeDesigner::previewPixels()
{
    QFETCH(int, theme);
    ThemeDesigner &d = *m_designer;
    d.selectTheme(theme);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const auto colour = [&d](int region) { return d.themeColour(d.currentTheme(), region); };

    for (int page = 0; page < RegionPickers::PageCount; ++page) {
        showPage(d, page);
        QCOMPARE(d.previews()->previewPage(), page);
        QGraphicsView *large = view(d, 0);
        const QImage image = large->grab().toImage();
        // The white margin around the screen, the background inside it.
        QCOMPARE(pixelAt(large, image, QPointF(-240, -160)), QColor(Qt::white));
        QCOMPARE(pixelAt(large, image, QPointF(-197, 117)), colour(0));
        // Each picker of the page in its region's colour; where no picker of the page stands,
        // the margin stays white.
        QSet<QPoint> shownCentres;
        for (int region = 0; region < NamedRegionCount; ++region) {
            if (RegionPickers::shownOn(region, page)) {
                QCOMPARE(pixelAt(large, image, pickerCentre(region)), colour(region));
                shownCentres.insert(RegionPickers::picker(region).centre);
            }
        }
        for (int region = 0; region < NamedRegionCount; ++region) {
            const QPoint centre = RegionPickers::picker(region).centre;
            const bool nearShown
                = std::any_of(shownCentres.cbegin(), shownCentres.cend(), [&](const QPoint &c) {
                      return QLineF(c, centre).length() <= RegionPickers::Radius + 2;
                  });
            if (!nearShown)
                QCOMPARE(pixelAt(large, image, pickerCentre(region)), QColor(Qt::white));
        }
        // The small preview of the page: background in the corner, no picker outside.
        QGraphicsView *small = view(d, PreviewScenes::FirstPageView + page);
        const QImage smallImage = small->grab().toImage();
        QCOMPARE(pixelAt(small, smallImage, QPointF(-98, 58)), colour(0));
    }
}

void TestThemeDesigner::pagesShowTheirRegionsColours()
{
    // Every region in a colour of its own, scattered so that no blend of two others (along the
    // edges of texts and shapes) lands on it.
    ThemeDesigner &d = *m_designer;
    QRandomGenerator random(34);
    for (int region = 0; region < RegionCount; ++region) {
        d.applyColour(d.currentTheme(), region,
                      QColor(random.bounded(256), random.bounded(256), random.bounded(256)));
    }
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    for (int page = 0; page < RegionPickers::PageCount; ++page) {
        QGraphicsView *small = view(d, PreviewScenes::FirstPageView + page);
        const QImage image = small->grab().toImage();
        const QRect screen
            = QRect(small->mapFromScene(QPointF(-99, -59)), small->mapFromScene(QPointF(99, 59)));
        QSet<QRgb> seen;
        for (int y = screen.top(); y <= screen.bottom(); ++y) {
            for (int x = screen.left(); x <= screen.right(); ++x)
                seen.insert(image.pixel(x, y) | 0xff000000u);
        }
        for (int region = 0; region < RegionCount; ++region) {
            const bool shown = seen.contains(d.themeColour(d.currentTheme(), region).rgb());
            QVERIFY2(shown == RegionPickers::shownOn(region, page),
                     qPrintable(QStringLiteral("page %1 region %2").arg(page).arg(region)));
        }
    }
}

void TestThemeDesigner::regionChoiceAndPages()
{
    ThemeDesigner &d = *m_designer;
    d.show();
    GraphicsScene *large = d.previews()->scene(PreviewScenes::LargeView);

    // A picker of the page is chosen within its radius, not beyond it.
    releaseAt(*large, pickerCentre(1) + QPointF(RegionPickers::Radius + 1, 0), Qt::LeftButton);
    QCOMPARE(d.selectedRegion(), 0);
    releaseAt(*large, pickerCentre(1) + QPointF(0, RegionPickers::Radius), Qt::LeftButton);
    QCOMPARE(d.selectedRegion(), 1);
    QCOMPARE(labelText(d, "labelRegionName"), QStringLiteral("General Foreground Text"));
    releaseAt(*large, pickerCentre(4), Qt::RightButton);
    QCOMPARE(d.selectedRegion(), 1);

    // A region chosen by its button brings up a page that shows it.
    click(d, QStringLiteral("colorSelector16"));
    QCOMPARE(d.previews()->previewPage(), 3);
    QCOMPARE(labelText(d, "labelRegionName"), QStringLiteral("Menu Item Text"));

    // A page without the region's picker leaves no region selected; one with it keeps it.
    showPage(d, 0);
    QCOMPARE(d.selectedRegion(), -1);
    QVERIFY(!child<QWidget>(d, QStringLiteral("colorPickerFrame"))->isEnabled());
    click(d, QStringLiteral("labelSelector00"));
    showPage(d, 2);
    QCOMPARE(d.previews()->previewPage(), 2);
    QCOMPARE(d.selectedRegion(), 0);
}

void TestThemeDesigner::themeChoiceFromList()
{
    ThemeDesigner &d = *m_designer;
    QListWidget *list = child<QListWidget>(d, QStringLiteral("listWidgetThemes"));
    clickSwatch(d, 13);
    QVERIFY(d.isModified());

    ModalResponder discard;
    discard.clickButton(QStringLiteral("Discard"));
    list->setCurrentRow(list->count() - 1); // "aqua", a file theme
    QVERIFY(discard.allStepsDone());
    QCOMPARE(d.themes().at(d.currentTheme()).name, QStringLiteral("aqua"));
    QVERIFY(!d.isModified());
    QCOMPARE(d.undoStack()->count(), 0);
    QCOMPARE(d.selectedRegion(), 0);
    QCOMPARE(child<QWidget>(d, QStringLiteral("colorSelector06"))->styleSheet(),
             QStringLiteral("background-color: rgb(237,60,150)"));

    // Of two items of one name, whichever is chosen, the first item's theme is current.
    const int fileTwin = d.themes().size() - 2;
    QCOMPARE(d.themes().at(fileTwin).kind, ThemeKind::File);
    QCOMPARE(d.themes().at(fileTwin).name, QStringLiteral("Vy Candy"));
    d.selectTheme(fileTwin);
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(d.currentTheme(), list->item(0)->data(Qt::UserRole).toInt());
    QCOMPARE(d.fillThemeList(QString()), -1);
    QVERIFY(!list->currentItem());
    QCOMPARE(d.fillThemeList(QStringLiteral("no such theme")), -1);
    QCOMPARE(d.fillThemeList(QStringLiteral("Vy Smart")), 6);
}

void TestThemeDesigner::escapeTakesTheClosePath()
{
    for (const bool escape : {false, true}) {
        auto designer = makeDesigner();
        designer->show();
        QVERIFY(QTest::qWaitForWindowExposed(designer.get()));
        if (escape)
            QTest::keyClick(designer.get(), Qt::Key_Escape);
        else
            button(*designer, "closeBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!designer->isVisible(), 10000);
        QCOMPARE(designer->result(), int(QDialog::Accepted));
    }
}

void TestThemeDesigner::pictures()
{
    // The designer on each page of the preview, in a colourful and a monochrome theme, for
    // people to look at.
    struct Shot
    {
        int theme;
        const char *name;
    };
    ThemeDesigner &d = *m_designer;
    d.resize(1216, 902);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    for (const Shot &shot : {Shot {VyCandy, "candy"}, Shot {5, "green"}}) {
        d.selectTheme(shot.theme);
        for (int page = 0; page < RegionPickers::PageCount; ++page) {
            showPage(d, page);
            const QString path = WidgetPicture::save(
                &d,
                QStringLiteral("i34-designer-%1-page%2").arg(QLatin1String(shot.name)).arg(page));
            QVERIFY(!path.isEmpty());
        }
    }
    // The Upload tab: its port row and custom slots are there, not yet in use.
    child<QTabWidget>(d, QStringLiteral("tabWidget"))->setCurrentIndex(1);
    QVERIFY(!WidgetPicture::save(&d, QStringLiteral("i34-designer-upload")).isEmpty());
}

QTEST_MAIN(TestThemeDesigner)
#include "tst_themedesigner.moc"
