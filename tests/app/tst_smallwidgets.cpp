// The small display widgets: the proportional picture, the clickable label, the eliding label and
// button, the indicator lamp and the dock that reports its visibility once it has settled.

#include "widgets/aspectratiopixmaplabel.h"
#include "widgets/clickablelabel.h"
#include "widgets/ipctrl.h"
#include "widgets/led.h"
#include "widgets/mydockwidget.h"
#include "widgets/qelidedlabel.h"
#include "widgets/qelidedpushbutton.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"

#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

// The text both eliding widgets are given; each test sets the full width to its advance plus 20
// pixels of slack, so it fits whole until the widget is narrowed.
const QString longText = QStringLiteral("/home/diver/Documents/Vy LumiVane/Logs/0123456");
// The single character the eliding widgets put where text is cut; the tests find it with indexOf
// and drop it with chopped(1), so it must be one QChar.
constexpr QChar ellipsis(0x2026);

// Whether an image holds a clearly red pixel.
bool hasRed(const QImage &image)
{
    // Every pixel is checked, and the first that passes returns true; an empty image returns
    // false. Example: (255, 0, 0) counts as red, but (120, 0, 0) and black do not.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    }
    return false;
}

} // namespace

// Each slot builds its own widgets; initTestCase applies the program's look once, before any of
// them.
class tst_SmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pixmapLabelWithoutPicture();
    void pixmapLabelHeightForWidth_data();
    void pixmapLabelHeightForWidth();
    void pixmapLabelScalesOnResize();
    void clickableLabelReportsEveryButton_data();
    void clickableLabelReportsEveryButton();
    void elidedLabel();
    void elidedPushButton();
    void ledColours();
    void ledFlashing();
    void ledSizes();
    void dockDebouncesVisibility();
    void dockClosedByUser();
    void picture();
};

void tst_SmallWidgets::initTestCase()
{
    // An empty result means every part of the look applied; otherwise its text becomes the failure
    // message.
    const QString failures = ProgramLook::apply();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void tst_SmallWidgets::pixmapLabelWithoutPicture()
{
    AspectRatioPixmapLabel label;
    label.resize(120, 33);
    QCOMPARE(label.minimumSize(), QSize(1, 1));
    QVERIFY(!label.hasScaledContents());
    // With no picture, heightForWidth ignores the width and gives the label's current height: 33
    // at both 10 and 500, then 80 after the resize to 40x80.
    QCOMPARE(label.heightForWidth(10), 33);
    QCOMPARE(label.heightForWidth(500), 33);
    QCOMPARE(label.sizeHint(), QSize(120, 33));
    label.resize(40, 80);
    QCOMPARE(label.heightForWidth(10), 80);
    QVERIFY(label.pixmap().isNull());
}

void tst_SmallWidgets::pixmapLabelHeightForWidth_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Height is the picture's height times the width over the picture's width: 100 * 150 / 200 =
    // 75.
    QTest::newRow("200x100 at 150") << QSize(200, 100) << 150 << 75;
    QTest::newRow("truncates") << QSize(3, 7) << 10 << 23; // 70 / 3 = 23.3
    // 300 * 33 / 100 = 99.
    QTest::newRow("tall") << QSize(100, 300) << 33 << 99;
}

void tst_SmallWidgets::pixmapLabelHeightForWidth()
{
    QFETCH(QSize, picture);
    QFETCH(int, width);
    QFETCH(int, height);
    AspectRatioPixmapLabel label;
    QPixmap pixmap(picture);
    pixmap.fill(Qt::yellow);
    label.setPixmap(pixmap);
    QCOMPARE(label.heightForWidth(width), height);
    // The height given to resize is ignored by sizeHint, which keeps the width and takes the
    // height from the picture.
    label.resize(width, 10);
    QCOMPARE(label.sizeHint(), QSize(width, height));
}

void tst_SmallWidgets::pixmapLabelScalesOnResize()
{
    AspectRatioPixmapLabel label;
    label.resize(150, 150);
    QPixmap pixmap(200, 100);
    pixmap.fill(Qt::yellow);
    label.setPixmap(pixmap);
    // The label is already 150 wide, so setPixmap scales at once: 200x100 becomes 150x75.
    QCOMPARE(label.pixmap().size(), QSize(150, 75));
    label.resize(60, 200);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    // At 60x200 the width limits: 60x30. The label is shown first so its resize events arrive, and
    // QTRY waits for them.
    QTRY_COMPARE(label.pixmap().size(), QSize(60, 30));
    label.resize(400, 100);
    // At 400x100 the height limits instead: 100 high gives 200 wide, so the picture takes the
    // smaller of the two scales.
    QTRY_COMPARE(label.pixmap().size(), QSize(200, 100));
}

void tst_SmallWidgets::clickableLabelReportsEveryButton_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void tst_SmallWidgets::clickableLabelReportsEveryButton()
{
    QFETCH(int, button);
    ClickableLabel label(nullptr, Qt::WindowFlags());
    label.resize(75, 40);
    QSignalSpy clicked(&label, &ClickableLabel::clicked);
    // Every button emits clicked exactly once, on the press.
    QTest::mousePress(&label, Qt::MouseButton(button));
    QCOMPARE(clicked.count(), 1);
    QTest::mouseRelease(&label, Qt::MouseButton(button));
    QCOMPARE(clicked.count(), 1); // the press reports, the release does not
}

void tst_SmallWidgets::elidedLabel()
{
    QElidedLabel label(nullptr, Qt::WindowFlags());
    QCOMPARE(label.elideMode(), Qt::ElideMiddle);
    // Measured with the label's own font, so the slack is the same whatever look was applied.
    const int fullWidth = label.fontMetrics().horizontalAdvance(longText) + 20;
    label.resize(fullWidth, 20);
    label.show(); // a hidden widget gets its resize events only when shown
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    // The text is set after showing, so it is elided against the label's real width.
    label.setText(longText);
    QCOMPARE(label.text(), longText);
    QVERIFY(!label.isElided());
    // isElided and the "elided" property must agree in both states.
    QCOMPARE(label.property("elided").toBool(), false);

    label.resize(fullWidth / 2, 20);
    QVERIFY(label.isElided());
    QCOMPARE(label.property("elided").toBool(), true);
    const QString shown = label.text();
    const int mark = shown.indexOf(ellipsis);
    // The ellipsis may be neither first nor last, and the parts on either side of it must be the
    // start and end of the full text.
    QVERIFY2(mark > 0 && mark < shown.size() - 1, qPrintable(shown)); // in the middle
    QVERIFY(longText.startsWith(shown.left(mark)));
    QVERIFY(longText.endsWith(shown.mid(mark + 1)));
    // fullText keeps the given text, while text() returns what is shown.
    QCOMPARE(label.fullText(), longText);

    // Growing again shows the whole text: it is elided from the full text each time.
    label.resize(fullWidth, 20);
    QCOMPARE(label.text(), longText);
    QVERIFY(!label.isElided());

    // The mode alone changes nothing shown; the next narrowing uses it.
    label.resize(fullWidth / 2, 20);
    const QString middle = label.text();
    // setElideMode does not elide again by itself.
    label.setElideMode(Qt::ElideRight);
    QCOMPARE(label.text(), middle);
    // One pixel narrower, so the width really changes and a resize event arrives; the new mode
    // then cuts at the end.
    label.resize(fullWidth / 2 - 1, 20);
    QVERIFY(label.text().endsWith(ellipsis));
    QVERIFY(longText.startsWith(label.text().chopped(1)));
}

void tst_SmallWidgets::elidedPushButton()
{
    QElidedPushButton button;
    const int fullWidth = button.fontMetrics().horizontalAdvance(longText) + 20;
    button.resize(fullWidth, 30);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    button.setText(longText);
    QCOMPARE(button.text(), longText);
    QVERIFY(!button.isElided());
    // A third of the full width, narrower than in the label test.
    button.resize(fullWidth / 3, 30);
    QVERIFY(button.isElided());
    QVERIFY(button.text().contains(ellipsis));
    button.resize(fullWidth, 30);
    QCOMPARE(button.text(), longText);
    // Made for a narrow upright column.
    button.resize(24, 57);
    // The hint's width equals the height given (57) and its height is 100, whatever the text's
    // width.
    QCOMPARE(button.sizeHint(), QSize(57, 100));
}

void tst_SmallWidgets::ledColours()
{
    LED lamp;
    // A new lamp is neither valid nor lit, with red on, black off and an invalid colour that is
    // not itself a valid QColor.
    QVERIFY(!lamp.isValid());
    QVERIFY(!lamp.state());
    QCOMPARE(lamp.onColour(), QColor(Qt::red));
    QCOMPARE(lamp.offColour(), QColor(Qt::black));
    QVERIFY(!lamp.invalidColour().isValid());
    // The lamp is never shown; grab still draws it at this size, enough for hasRed.
    lamp.resize(5, 5);

    // Never given a state: the invalid colour, never the on colour.
    QVERIFY(!hasRed(lamp.grab().toImage()));
    // setState also makes the lamp valid.
    lamp.setState(true);
    QVERIFY(lamp.isValid() && lamp.state());
    QVERIFY(hasRed(lamp.grab().toImage()));
    lamp.setState(false);
    QVERIFY(lamp.isValid() && !lamp.state());
    QVERIFY(!hasRed(lamp.grab().toImage()));
    // Lit but not valid: drawn with the invalid colour again.
    lamp.setState(true);
    // setValid(false) keeps the state; only the drawing changes.
    lamp.setValid(false);
    QVERIFY(lamp.state());
    QVERIFY(!hasRed(lamp.grab().toImage()));
    // toggleState flips the state even while the lamp is not valid.
    lamp.toggleState();
    QVERIFY(!lamp.state());
}

void tst_SmallWidgets::ledFlashing()
{
    LED lamp;
    lamp.resize(12, 12);
    lamp.setState(true);
    lamp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lamp));
    QVERIFY(!lamp.isFlashTimerActive());

    lamp.setFlashRate(30);
    // With a nonzero rate, startFlashing starts the timer; QTRY waits because this may happen at a
    // later repaint.
    lamp.startFlashing();
    QTRY_VERIFY(lamp.isFlashTimerActive());
    // Each tick toggles the lamp; watch it go off and on again.
    QTRY_VERIFY(!lamp.state());
    QTRY_VERIFY(lamp.state());

    // A rate of 0 stops the flashing at the next repaint, though flashing is still set.
    lamp.setFlashRate(0);
    QVERIFY(lamp.isFlashing());
    QTRY_VERIFY(!lamp.isFlashTimerActive());
    // Once the timer stops, the state is frozen; 100 ms without a change shows that no tick still
    // toggles it.
    const bool settled = lamp.state();
    QTest::qWait(100);
    QCOMPARE(lamp.state(), settled);

    // Flashing is still set, so a nonzero rate alone restarts the timer.
    lamp.setFlashRate(30);
    QTRY_VERIFY(lamp.isFlashTimerActive());
    lamp.stopFlashing();
    QTRY_VERIFY(!lamp.isFlashTimerActive());
}

void tst_SmallWidgets::ledSizes()
{
    LED lamp;
    // With no size given, both hints are 5x5, and heightForWidth keeps the lamp square.
    QCOMPARE(lamp.sizeHint(), QSize(5, 5));
    QCOMPARE(lamp.minimumSizeHint(), QSize(5, 5));
    QCOMPARE(lamp.heightForWidth(17), 17);
}

void tst_SmallWidgets::dockDebouncesVisibility()
{
    QMainWindow window;
    // The window owns the dock and deletes it.
    auto *dock = new MyDockWidget(&window);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    // The spy exists before showing, so it catches the first report the show brings.
    QSignalSpy reports(dock, &MyDockWidget::effectiveVisibilityChanged);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(reports.count(), 1);
    QCOMPARE(reports.takeFirst().at(0).toBool(), true);

    // A burst of changes gives one report, 60 ms after the last, with the final visibility.
    dock->hide();
    dock->show();
    dock->hide();
    // Nothing is reported at once; the report waits for the burst to settle.
    QCOMPARE(reports.count(), 0);
    QTRY_COMPARE(reports.count(), 1);
    QCOMPARE(reports.first().at(0).toBool(), false);
    // 150 ms more with no new report: the whole burst gave exactly one.
    QTest::qWait(150);
    QCOMPARE(reports.count(), 1);
    // Hiding from code never counts as closed by the user.
    QVERIFY(!dock->isClosedByUser());
}

void tst_SmallWidgets::dockClosedByUser()
{
    QMainWindow window;
    auto *dock = new MyDockWidget(&window);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Made after showing, the spy still gets the delayed first report, which QTRY waits for before
    // clearing.
    QSignalSpy reports(dock, &MyDockWidget::effectiveVisibilityChanged);
    QTRY_COMPARE(reports.count(), 1);
    reports.clear();

    bool visibleWhenReported = false;
    int closedReports = 0;
    // The lambda records whether the dock was visible at the moment manuallyClosed was emitted.
    connect(dock, &MyDockWidget::manuallyClosed, this, [&] {
        visibleWhenReported = dock->isVisible();
        ++closedReports;
    });
    QVERIFY(dock->close());
    QCOMPARE(closedReports, 1);
    QVERIFY(visibleWhenReported); // reported before the dock hides
    QVERIFY(dock->isClosedByUser());
    QVERIFY(!dock->isVisible());
    // manuallyClosed comes inside close, while the visibility report still waits for its delay.
    QCOMPARE(reports.count(), 0);
    QTRY_COMPARE(reports.count(), 1);
    QCOMPARE(reports.first().at(0).toBool(), false);

    // The flag only ever goes from false to true.
    dock->show();
    QVERIFY(dock->isClosedByUser());
}

// The widgets together on a panel of the program, for people to judge.
void tst_SmallWidgets::picture()
{
    QWidget panel;
    // The selector names the panel's object name, so only the panel gets the grey background, not
    // the widgets on it.
    panel.setStyleSheet(QStringLiteral("QWidget#panel {background-color: rgb(62, 62, 62)}"
                                       "QLabel {color: rgb(156, 156, 156)}"));
    panel.setObjectName(QStringLiteral("panel"));
    auto *grid = new QGridLayout(&panel);
    int row = 0;
    // Caption in column 0, widget in column 1, then on to the next row.
    const auto addRow = [&](const QString &caption, QWidget *widget) {
        grid->addWidget(new QLabel(caption, &panel), row, 0);
        grid->addWidget(widget, row++, 1);
    };

    auto *lamps = new QWidget(&panel);
    auto *lampRow = new QHBoxLayout(lamps);
    // Three lamps: lit, dark, and one never given a state, so not valid.
    for (int i = 0; i < 3; ++i) {
        auto *lamp = new LED(lamps);
        lamp->setFixedSize(12, 12);
        if (i == 0)
            lamp->setState(true);
        else if (i == 1)
            lamp->setState(false);
        lampRow->addWidget(lamp);
    }
    lampRow->addStretch();
    addRow(QStringLiteral("LED lit, dark, not valid"), lamps);

    auto *address = new IPCtrl(&panel);
    address->setText(QStringLiteral("192.168.1.20"));
    addRow(QStringLiteral("IPCtrl"), address);

    auto *folder = new QElidedLabel(&panel);
    folder->setFixedWidth(180);
    folder->setStyleSheet(QStringLiteral("color: white"));
    addRow(QStringLiteral("QElidedLabel"), folder);

    auto *sample = new ClickableLabel(&panel);
    sample->setMinimumSize(75, 40);
    sample->setStyleSheet(QStringLiteral(
        "QLabel {background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
        "#96d7ff, stop: 1 #0078cd);}"));
    addRow(QStringLiteral("ClickableLabel"), sample);

    auto *picture = new AspectRatioPixmapLabel(&panel);
    picture->setFixedSize(120, 90);
    addRow(QStringLiteral("AspectRatioPixmapLabel"), picture);

    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The text and picture are set after showing, so both are fitted to their fixed sizes.
    folder->setText(longText);
    picture->setPixmap(QPixmap(QStringLiteral(":/Images/downloadlargest.bmp")));
    QVERIFY(folder->isElided());
    // The fixed 120x90 box limits this picture by its height, as the 90x90 result shows.
    QCOMPARE(picture->pixmap().size(), QSize(90, 90));
    // An empty result from save counts as failure.
    QVERIFY(!WidgetPicture::save(&panel, QStringLiteral("small-widgets")).isEmpty());
}

// Creates the application object and runs every slot.
QTEST_MAIN(tst_SmallWidgets)
#include "tst_smallwidgets.moc"
