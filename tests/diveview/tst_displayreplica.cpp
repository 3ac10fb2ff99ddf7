// The handset-screen replica: what the scene holds at chosen cursor times (texts with their
// places, sizes and weights; batteries, glyphs, gauge and switch bars), the battery thresholds
// and setpoint glyphs by firmware, the decompression readouts, the DOWN warning blinking, and
// the scene's fixed rect; redraws into the same scene look exactly like a scene drawn afresh.

#include "diveview/displayreplica.h"
#include "viewsamplelist.h"

#include <QBrush>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A snapshot of one text item as the tests compare it: plain text, position, point size, font
// weight as an int (400 normal, 500 medium, 700 bold, 800 extra bold in the checks below) and
// default colour.
struct Text
{
    QString text;
    QPointF pos;
    int points = 0;
    int weight = 0;
    QColor colour;
};

// Collects every QGraphicsTextItem in ascending stacking order; other kinds of item are skipped,
// so the list says nothing about shapes.
QList<Text> texts(const QGraphicsScene &scene)
{
    QList<Text> list;
    for (QGraphicsItem *item : scene.items(Qt::AscendingOrder)) {
        if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item)) {
            list.append({text->toPlainText(), text->pos(), text->font().pointSize(),
                         int(text->font().weight()), text->defaultTextColor()});
        }
    }
    return list;
}

// Returns the lowest stacked text whose content matches exactly, leading spaces included; with no
// match it returns a default Text, and the tests take its empty text to mean absent.
Text textOf(const QGraphicsScene &scene, const QString &content)
{
    for (const Text &text : texts(scene)) {
        if (text.text == content)
            return text;
    }
    return Text();
}

// Filled rectangles of a colour, as rects in scene units.
QList<QRectF> blocks(const QGraphicsScene &scene, const QColor &colour)
{
    QList<QRectF> list;
    for (QGraphicsItem *item : scene.items(Qt::AscendingOrder)) {
        if (auto *rect = qgraphicsitem_cast<QGraphicsRectItem *>(item)) {
            // Only a solid brush of exactly this colour counts, so outlines drawn without a brush
            // and blocks of near colours are left out.
            if (rect->brush().style() == Qt::SolidPattern && rect->brush().color() == colour)
                list.append(rect->rect());
        }
    }
    return list;
}

int blocksIn(const QList<QRectF> &list, const QRectF &area)
{
    // Counts the rectangles lying wholly inside area; a block that only overlaps it is not
    // counted.
    return int(std::count_if(list.cbegin(), list.cend(),
                             [&area](const QRectF &r) { return area.contains(r); }));
}

// A picture of the handset's frame, one pixel per scene unit. The fine form is twice the size
// with smoothing, so that sub-pixel differences show, and has a margin around the frame for what
// reaches beyond it.
QImage render(QGraphicsScene &scene, bool fine = false)
{
    // The fine source gains 40 units on every side and is drawn at twice the scale; for a 400 by
    // 240 frame that is 480 by 320 units on a 960 by 640 picture.
    const QRectF source = DisplayReplica::frameRect().adjusted(fine ? -40 : 0, fine ? -40 : 0,
                                                               fine ? 40 : 0, fine ? 40 : 0);
    const QSizeF size = source.size() * (fine ? 2 : 1);
    QImage image(size.toSize(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the white fill is what lets two pictures of the same
    // scene compare equal byte for byte.
    image.fill(Qt::white);
    QPainter painter(&image);
    if (fine)
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Source and target have the same aspect ratio, so the scene is scaled evenly, by 1 or by 2.
    scene.render(&painter, QRectF(QPointF(0, 0), size), source);
    return image;
}

int redPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts only when red is above 200 and green and blue are both below 60, so
            // black or grey text and antialiased edges are left out.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++count;
        }
    }
    return count;
}

// Two samples one second apart at session times 100 and 101 with full values.
ViewSampleList twoSamples()
{
    ViewSampleList list;
    for (int i = 0; i < 2; ++i) {
        // The first argument is the session time and the second the depth, 20 m then 22 m, so a
        // cursor half-way between them reads 21.0.
        ViewSample &s = list.add(100 + i, 20 + 2 * i);
        s.setpoint = 1.3;
        // The cells test shows the first three values on C1's row and values five to seven on
        // C2's.
        const double cells[8] = {1.21, 1.25, 1.30, 1.25, 1.11, 1.12, 1.14, 1.12};
        std::copy(std::begin(cells), std::end(cells), s.ppo2);
        s.battery[0] = 6.1;
        s.battery[1] = 5.1;
        s.battery[2] = 12;
        s.battery[3] = 4.0;
        s.controllerStatus[0] = 1;
        s.controllerStatus[1] = 3;
        s.maxDepth = 30;
        s.decoCeiling = 6;
        s.ttsMinutes = 14;
        s.gasO2 = 21;
        s.gasHe = 35;
        s.diluentIndex = 4;
        s.devices = 0x47;
        s.switches = 0x15;
    }
    // The table maps the O2/He pair 21/35 to position 0, shown as DIL 1; once it is cleared the
    // replica falls back on diluentIndex 4 and shows DIL 5.
    list.diluents.insert(qMakePair(21, 35), 0);
    return list;
}

// Defaults shared by most tests: plot shown, a colour unit, alarm data known, and timeOffset 100,
// so chartTime 0 falls on the first sample at session time 100 and chartTime 1 on the second.
DisplayReplica::Input input(const ViewSource *source, double chartTime, bool deco = false)
{
    DisplayReplica::Input in;
    in.plotShown = true;
    in.source = source;
    // A version is one number holding major, minor and patch, as the threshold rows name them:
    // 7001004 is 7.1.4, so 8002012 is 8.2.12.
    in.unit.firmwareVersion = 8002012;
    in.unit.colourDisplay = true;
    in.chartTime = chartTime;
    in.timeOffset = 100;
    in.decoLayout = deco;
    in.alarmsKnown = true;
    return in;
}

QImage renderFine(QGraphicsScene &scene)
{
    return render(scene, true);
}

QByteArray bytes(const QImage &image)
{
    // The raw pixel bytes. Both pictures come from the same render path and format, so equal bytes
    // mean equal pictures.
    return QByteArray(reinterpret_cast<const char *>(image.constBits()),
                      qsizetype(image.sizeInBytes()));
}

// The kinds of the scene's items in stacking order.
QList<int> kinds(const QGraphicsScene &scene)
{
    QList<int> list;
    // type() gives the item class, so two scenes with equal lists stack the same kinds of item in
    // the same order, whatever their positions.
    for (QGraphicsItem *item : scene.items(Qt::AscendingOrder))
        list.append(item->type());
    return list;
}

} // namespace

class tst_DisplayReplica : public QObject
{
    Q_OBJECT

private slots:
    void onlyFrameWithoutPlot();
    void cellsLayout();
    void decoLayout();
    void depthBeforeFirstSampleIsHeld();
    void batteryCharge_data();
    void batteryCharge();
    void batteryThresholds_data();
    void batteryThresholds();
    void setpointGlyph_data();
    void setpointGlyph();
    void diveTime_data();
    void diveTime();
    void gasText_data();
    void gasText();
    void downWarningBlinks();
    void switchBarsStayOnTheFrame();
    void redrawsLookLikeAFreshScene();
    void unchangedRedrawKeepsItems();
    void othersItemsAndClearing();
};

void tst_DisplayReplica::onlyFrameWithoutPlot()
{
    QGraphicsScene scene;
    ViewSampleList samples = twoSamples();
    DisplayReplica::Input in = input(&samples, 0);
    in.plotShown = false;
    // With the plot hidden, the replica draws only its frame: one unfilled rectangle with a 2 unit
    // pen.
    DisplayReplica::draw(&scene, in);
    QCOMPARE(scene.items().size(), 1);
    auto *frame = qgraphicsitem_cast<QGraphicsRectItem *>(scene.items().first());
    QVERIFY(frame);
    QCOMPARE(frame->rect(), QRectF(-200, -120, 400, 240));
    QCOMPARE(frame->pen().width(), 2);
    QCOMPARE(frame->brush().style(), Qt::NoBrush);
    // No sample to show: the frame only, too.
    ViewSampleList empty;
    // Redrawing the same scene with no samples leaves just the frame, not the items of the
    // previous draw.
    DisplayReplica::draw(&scene, input(&empty, 0));
    QCOMPARE(scene.items().size(), 1);
}

void tst_DisplayReplica::cellsLayout()
{
    QGraphicsScene scene;
    ViewSampleList samples = twoSamples();
    // C2 is the master: its batteries and cells take the top rows.
    for (ViewSample &s : samples.samples)
        s.masterModeC2 = true;
    // With C2 as master, its batteries and cells take the upper half and C1 moves to the lower
    // half, its label at y 4.
    DisplayReplica::draw(&scene, input(&samples, 0.5));

    const Text setpoint = textOf(scene, QStringLiteral("1.30"));
    QCOMPARE(setpoint.pos, QPointF(-155, -116));
    QCOMPARE(setpoint.points, 22);
    QCOMPARE(setpoint.weight, 400);
    const Text master = textOf(scene, QStringLiteral("C2"));
    QCOMPARE(master.pos, QPointF(-195, -116));
    QCOMPARE(master.weight, 700);
    QCOMPARE(textOf(scene, QStringLiteral("C1")).pos, QPointF(-190, 4));
    // Cells: the master's on top, the other's below, 36 points, medium.
    const struct
    {
        const char *text;
        QPointF pos;
    } cells[] = {{"1.11", {-185, -69}}, {"1.12", {-55, -69}}, {"1.14", {75, -69}},
                 {"1.21", {-185, 51}},  {"1.25", {-55, 51}},  {"1.30", {75, 51}}};
    // The columns lie 130 units apart at x -185, -55 and 75, and the rows 120 apart at y -69 and
    // 51.
    for (const auto &cell : cells) {
        bool found = false;
        for (const Text &text : texts(scene)) {
            if (text.text == QLatin1String(cell.text) && text.pos == cell.pos) {
                QCOMPARE(text.points, 36);
                QCOMPARE(text.weight, 500);
                found = true;
            }
        }
        QVERIFY2(found, cell.text);
    }
    // Batteries: master C2's at the top with its master marks (code 3: both), C1's below.
    QList<QRectF> shells;
    for (QGraphicsItem *item : scene.items()) {
        if (auto *path = qgraphicsitem_cast<QGraphicsPathItem *>(item)) {
            // Battery shells are told apart by their outline's 37 by 21 bounding size: two per
            // controller, at x 95 and 145.
            if (path->path().boundingRect().size() == QSizeF(37, 21))
                shells.append(path->path().boundingRect());
        }
    }
    QCOMPARE(shells.size(), 4);
    for (const QPointF &at :
         {QPointF(95, -105), QPointF(145, -105), QPointF(95, 15), QPointF(145, 15)})
        QVERIFY(shells.contains(QRectF(at, QSizeF(37, 21))));
    const QList<QRectF> black = blocks(scene, Qt::black);
    // Counts the 2 by 2 black squares lying inside the shell whose top-left is (x, y); a marked
    // battery carries 8 of them.
    const auto marks = [&black](double x, double y) {
        return int(std::count_if(black.cbegin(), black.cend(), [x, y](const QRectF &r) {
            return r.size() == QSizeF(2, 2) && r.left() >= x && r.right() <= x + 37 && r.top() >= y
                && r.bottom() <= y + 21;
        }));
    };
    // C2's status is 3, in controllerStatus[1], and both of its shells carry marks.
    QCOMPARE(marks(95, -105), 8);
    QCOMPARE(marks(145, -105), 8);
    // C1's code 1: battery 1 only.
    QCOMPARE(marks(95, 15), 8);
    QCOMPARE(marks(145, 15), 0);
    // Scrubber gauge with the probe present: a rounded outline and the blocks of bits 0-2.
    QCOMPARE(blocksIn(black, QRectF(-67, -106, 130, 24)), 3);
    QVERIFY(blocks(scene, Qt::black).contains(QRectF(-59, -103, 15, 18)));
}

void tst_DisplayReplica::decoLayout()
{
    QGraphicsScene scene;
    ViewSampleList samples = twoSamples();
    DisplayReplica::draw(&scene, input(&samples, 0.5, true));
    // The lambda is called at once to gather every text in the scene into one list.
    const QStringList all = [&scene] {
        QStringList list;
        for (const Text &text : texts(scene))
            list << text.text;
        return list;
    }();
    // No second controller in this layout.
    QVERIFY(!all.contains(QStringLiteral("C2")));
    // At chartTime 0.5 the dive time still reads 0:00, since only whole seconds are shown.
    QCOMPARE(textOf(scene, QStringLiteral("0:00")).pos, QPointF(-190, 5));
    // Diluent 1 of the gas table (the record's own index is not used when the table knows it).
    QCOMPARE(textOf(scene, QStringLiteral("DIL 1 21/35")).pos, QPointF(-77, 5));
    // The maximum depth of 30 is padded with a leading space, and the unit follows the number.
    QCOMPARE(textOf(scene, QStringLiteral(" 30.0 m")).pos, QPointF(90, 5));
    const Text tts = textOf(scene, QStringLiteral(" 14"));
    QCOMPARE(tts.pos, QPointF(-180, 65));
    const Text label = textOf(scene, QStringLiteral("TTS"));
    QCOMPARE(label.pos, QPointF(-135, 67));
    QCOMPARE(label.points, 15);
    // The 6 m ceiling is right-aligned to five characters, hence the two leading spaces.
    QCOMPARE(textOf(scene, QStringLiteral("  6.0")).pos, QPointF(-50, 65));
    // The depth half-way between the samples (20 m and 22 m).
    QCOMPARE(textOf(scene, QStringLiteral(" 21.0")).pos, QPointF(110, 65));

    // No ceiling: no ceiling text and no TTS label, the TTS value stays; Missed Deco: "EST".
    for (ViewSample &s : samples.samples)
        s.decoCeiling = 0;
    // The same scene is redrawn, and the checks below show that texts from the earlier draw that
    // no longer apply are gone.
    DisplayReplica::draw(&scene, input(&samples, 0.5, true));
    QVERIFY(textOf(scene, QStringLiteral("TTS")).text.isEmpty());
    QVERIFY(textOf(scene, QStringLiteral("  6.0")).text.isEmpty());
    QVERIFY(!textOf(scene, QStringLiteral(" 14")).text.isEmpty());
    for (ViewSample &s : samples.samples)
        s.missedDeco = true;
    DisplayReplica::draw(&scene, input(&samples, 0.5, true));
    QCOMPARE(textOf(scene, QStringLiteral("EST")).pos, QPointF(-135, 67));

    // A mix the table does not know falls back on the record's index; imperial units in feet.
    samples.diluents.clear();
    DisplayReplica::Input in = input(&samples, 0.5, true);
    in.metric = false;
    DisplayReplica::draw(&scene, in);
    QVERIFY(!textOf(scene, QStringLiteral("DIL 5 21/35")).text.isEmpty());
    // 30 m is 30 / 0.3048 = 98.43 ft, shown as 98.4.
    QVERIFY(!textOf(scene, QStringLiteral(" 98.4 ft")).text.isEmpty());
}

void tst_DisplayReplica::depthBeforeFirstSampleIsHeld()
{
    // A cursor ten seconds before the first sample: the depth is the first sample's, not the
    // line through the first two samples run backwards (which would be below the surface).
    QGraphicsScene scene;
    ViewSampleList samples = twoSamples();
    // chartTime -10 with timeOffset 100 puts the cursor at session time 90, ten seconds before the
    // first sample.
    DisplayReplica::draw(&scene, input(&samples, -10, true));
    QCOMPARE(textOf(scene, QStringLiteral(" 20.0")).pos, QPointF(110, 65));
    // Past the last sample: the last sample is both ends.
    DisplayReplica::draw(&scene, input(&samples, 30, true));
    // At chartTime 30, continuing the line would give 20 + 2 * 30 = 80 m; holding the last sample
    // gives 22.0.
    QCOMPARE(textOf(scene, QStringLiteral(" 22.0")).pos, QPointF(110, 65));
}

void tst_DisplayReplica::batteryCharge_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<QList<QRectF>>("bars");
    // Each bar sits in the first battery shell at x 95, at y -101 and 13 units high; dx is its
    // offset from the shell's left edge and w its width.
    const auto bar = [](double dx, double w) { return QRectF(95 + dx, -101, w, 13); };
    // In volts, the bars are fixed slots at offsets 5, 15 and 25. 12 V fills all three, 4.9 V
    // (above low 4.8 and below middle 5.0) keeps only the slot at 25, and 4.8 V itself shows none.
    QTest::newRow("12 V is drawn as 10 V")
        << 12.0 << false << QList<QRectF>({bar(5, 6), bar(15, 6), bar(25, 6)});
    QTest::newRow("between low and middle") << 4.9 << false << QList<QRectF>({bar(25, 6)});
    QTest::newRow("at the low threshold") << 4.8 << false << QList<QRectF>();
    // In percent, one bar grows leftwards from x 127, the shell's left edge plus 32: 50 percent is
    // 13 wide, and 150 percent only 27 wide, not three times 13.
    QTest::newRow("50 percent") << 50.0 << true << QList<QRectF>({bar(32 - 13, 13)});
    QTest::newRow("150 percent") << 150.0 << true << QList<QRectF>({bar(32 - 27, 27)});
    QTest::newRow("2 percent") << 2.0 << true << QList<QRectF>();
}

void tst_DisplayReplica::batteryCharge()
{
    QFETCH(double, value);
    QFETCH(bool, percent);
    QFETCH(QList<QRectF>, bars);
    QGraphicsScene scene;
    ViewSampleList samples = twoSamples();
    for (ViewSample &s : samples.samples) {
        s.battery[0] = value;
        s.batteryPercent = percent;
        s.controllerStatus[0] = 0;
    }
    DisplayReplica::Input in = input(&samples, 0);
    // A mono unit on firmware 3000000 gets the default thresholds named in the comment.
    in.unit.colourDisplay = false;
    in.unit.firmwareVersion = 3000000; // the default thresholds 4.8, 5.0, 5.25
    DisplayReplica::draw(&scene, in);
    QList<QRectF> found;
    for (const QRectF &r : blocks(scene, Qt::black)) {
        // Only black blocks with their top at -101 and lying between x 95 and 132, the first
        // shell's 37 units, are taken as its bars.
        if (r.top() == -101 && r.left() >= 95 && r.right() <= 132)
            found.append(r);
    }
    QCOMPARE(found, bars);
}

void tst_DisplayReplica::batteryThresholds_data()
{
    QTest::addColumn<bool>("colour");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("d7");
    QTest::addColumn<bool>("c1b0");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("middle");
    QTest::addColumn<double>("high");
    // Rows come in pairs on either side of a firmware boundary, such as 7.0.94 against 7.0.93 or
    // 5.0.47 against 5.0.46, so each boundary is pinned. The two bits, which the row names call D7
    // and C1, choose between tables for the same firmware.
    QTest::newRow("colour 7.1.4, D7 clear")
        << true << 7001004 << false << true << 4.8 << 5.0 << 5.25;
    QTest::newRow("colour 7.1.4, C1 set") << true << 7001004 << true << true << 5.7 << 5.85 << 5.99;
    QTest::newRow("colour 7.1.4, C1 clear")
        << true << 7001004 << true << false << 5.8 << 5.95 << 6.2;
    QTest::newRow("colour 7.0.94, C1 clear")
        << true << 7000094 << true << false << 6.0 << 6.15 << 6.35;
    QTest::newRow("colour 7.0.93, C1 clear")
        << true << 7000093 << true << false << 5.7 << 5.95 << 6.2;
    QTest::newRow("colour 5.3.73, C1 set") << true << 5003073 << true << true << 5.7 << 5.95 << 6.2;
    QTest::newRow("mono 6.0.37, C1 clear")
        << false << 6000037 << true << false << 5.8 << 5.95 << 6.2;
    QTest::newRow("mono 6.0.32, C1 clear")
        << false << 6000032 << true << false << 6.0 << 6.15 << 6.35;
    QTest::newRow("mono 6.0.7, C1 set") << false << 6000007 << true << true << 5.7 << 5.85 << 5.99;
    QTest::newRow("mono 5.1.12") << false << 5001012 << true << false << 5.7 << 5.8 << 5.9;
    QTest::newRow("mono 5.1.7") << false << 5001007 << true << true << 5.4 << 6.0 << 6.25;
    QTest::newRow("mono 5.1.5") << false << 5001005 << true << true << 5.2 << 5.85 << 6.25;
    QTest::newRow("mono 5.0.47") << false << 5000047 << true << true << 4.85 << 5.85 << 6.25;
    QTest::newRow("mono 5.0.46") << false << 5000046 << true << true << 4.8 << 5.0 << 5.25;
    QTest::newRow("mono 2.1.3, D7 clear")
        << false << 2001003 << false << false << 4.8 << 5.1 << 5.25;
}

void tst_DisplayReplica::batteryThresholds()
{
    QFETCH(bool, colour);
    QFETCH(int, version);
    QFETCH(bool, d7);
    QFETCH(bool, c1b0);
    QFETCH(double, low);
    QFETCH(double, middle);
    QFETCH(double, high);
    DisplayUnit unit;
    unit.colourDisplay = colour;
    unit.firmwareVersion = version;
    unit.displaySysInfoBit7 = d7;
    unit.c1SysInfoBit0 = c1b0;
    // batteryThresholds depends on the unit alone, so no samples or scene are needed.
    const DisplayReplica::BatteryThresholds t = DisplayReplica::batteryThresholds(unit);
    QCOMPARE(t.low, low);
    QCOMPARE(t.middle, middle);
    QCOMPARE(t.high, high);
}

void tst_DisplayReplica::setpointGlyph_data()
{
    using Glyph = DisplayReplica::SetpointGlyph;
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("configuration");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("depthSwitch");
    QTest::addColumn<int>("glyph");
    QTest::addColumn<QList<QRectF>>("shapes");
    // The black rectangles each glyph should leave in the area between the setpoint and the gauge;
    // Ramp and None leave none there.
    const QList<QRectF> step = {{-90, -93, 9, 3}, {-84, -96, 3, 3}, {-84, -99, 9, 3}};
    const QList<QRectF> low = {{-87, -102, 3, 15}, {-84, -90, 6, 3}};
    const QList<QRectF> block = {{-87, -99, 9, 6}, {-90, -93, 15, 3}};
    const QList<QRectF> high = {{-87, -102, 3, 15}, {-80, -102, 3, 15}, {-84, -96, 4, 3}};
    const QList<QRectF> base = {{-87, -96, 6, 3}, {-90, -93, 12, 3}};
    // configuration is a bit set whose bits the row names call K1 for 0x02, K2 for 0x04 and K3 for
    // 0x08.
    QTest::newRow("newest, K2") << 7001063 << 0x04 << false << false << int(Glyph::Block) << block;
    QTest::newRow("newest, K1, F clear")
        << 7001063 << 0x02 << false << false << int(Glyph::Low) << low;
    QTest::newRow("newest, K1, F set")
        << 7001063 << 0x02 << true << false << int(Glyph::Ramp) << QList<QRectF>();
    QTest::newRow("newest, F clear, K3")
        << 7001063 << 0x08 << false << false << int(Glyph::Low) << low;
    QTest::newRow("newest, F set, K3")
        << 7001063 << 0x08 << true << false << int(Glyph::High) << high;
    QTest::newRow("newest, nothing") << 7001063 << 0 << true << false << int(Glyph::Step) << step;
    // 7001063 against 7001062 marks the boundary where K3 stops counting, and 3009022 against
    // 3009021 marks the one below which the Base and None glyphs appear.
    QTest::newRow("middle, K3 has no say")
        << 7001062 << 0x08 << true << false << int(Glyph::Step) << step;
    QTest::newRow("middle, depth switch")
        << 3009022 << 0 << false << true << int(Glyph::Low) << low;
    QTest::newRow("middle, depth switch, F set")
        << 3009022 << 0 << true << true << int(Glyph::Step) << step;
    QTest::newRow("oldest, K1 clear") << 3009021 << 0 << false << false << int(Glyph::Base) << base;
    QTest::newRow("oldest, K1 set")
        << 3009021 << 0x02 << false << false << int(Glyph::None) << QList<QRectF>();
}

void tst_DisplayReplica::setpointGlyph()
{
    QFETCH(int, version);
    QFETCH(int, configuration);
    QFETCH(bool, flag);
    QFETCH(bool, depthSwitch);
    QFETCH(int, glyph);
    QFETCH(QList<QRectF>, shapes);
    ViewSampleList samples = twoSamples();
    for (ViewSample &s : samples.samples) {
        // hasConfiguration marks the configuration byte as present; the flag and the depth switch
        // feed into the same choice.
        s.configuration = quint8(configuration);
        s.hasConfiguration = true;
        s.setpointFlag = flag;
        s.depthSwitch = depthSwitch;
        s.devices = 0;
        s.controllerStatus[0] = 0;
    }
    DisplayUnit unit;
    unit.firmwareVersion = version;
    // The glyph is checked twice: as the value setpointGlyph returns, and as what draw puts on the
    // scene for the same unit and samples.
    QCOMPARE(int(DisplayReplica::setpointGlyph(unit, samples.samples.first())), glyph);
    QGraphicsScene scene;
    DisplayReplica::Input in = input(&samples, 0);
    in.unit = unit;
    DisplayReplica::draw(&scene, in);
    // The glyph's place, between the setpoint and the gauge.
    QList<QRectF> drawn;
    for (const QRectF &r : blocks(scene, Qt::black)) {
        // Only black blocks lying wholly inside this 27 by 22 area count, and they must match the
        // row's list in stacking order.
        if (QRectF(-91, -106, 27, 22).contains(r))
            drawn.append(r);
    }
    QCOMPARE(drawn, shapes);
}

void tst_DisplayReplica::diveTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    // -4.5 s shows as -0:04, in whole seconds toward zero with a minus sign. -0.4 s, under one
    // whole second, shows 0:00 with no sign. Minutes are not folded into hours, so 7530 s is
    // 125:30.
    QTest::newRow("before the dive") << -4.5 << "-0:04";
    QTest::newRow("just before") << -0.4 << "0:00";
    QTest::newRow("12 minutes") << 727.0 << "12:07";
    QTest::newRow("over two hours") << 7530.0 << "125:30";
}

void tst_DisplayReplica::diveTime()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(DisplayReplica::diveTimeText(seconds), text);
}

void tst_DisplayReplica::gasText_data()
{
    QTest::addColumn<double>("o2");
    QTest::addColumn<double>("he");
    QTest::addColumn<bool>("openCircuit");
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("x");
    // The number shown is the table position plus one, and position 9 gives GAS10 with no space;
    // -1 leaves the mix out of the table. x is where each text starts, which moves with the text:
    // -68 for the shorter DIL 2 AIR.
    QTest::newRow("trimix, diluent 1") << 21.0 << 35.0 << false << 0 << "DIL 1 21/35" << -77.0;
    QTest::newRow("air, diluent 2") << 21.0 << 0.0 << false << 1 << "DIL 2 AIR" << -68.0;
    QTest::newRow("nitrox on open circuit") << 32.0 << 0.0 << true << 2 << "GAS 3 32%Nx" << -77.0;
    QTest::newRow("oxygen, diluent 10") << 100.0 << 0.0 << true << 9 << "GAS10 100%O2" << -77.0;
    QTest::newRow("helium, unknown") << 0.0 << 100.0 << false << -1 << "DIL 100%HE" << -80.0;
}

void tst_DisplayReplica::gasText()
{
    QFETCH(double, o2);
    QFETCH(double, he);
    QFETCH(bool, openCircuit);
    QFETCH(int, table);
    QFETCH(QString, text);
    QFETCH(double, x);
    ViewSampleList samples = twoSamples();
    samples.diluents.clear();
    if (table >= 0)
        samples.diluents.insert(qMakePair(int(o2), int(he)), table);
    for (ViewSample &s : samples.samples) {
        s.gasO2 = o2;
        s.gasHe = he;
        s.openCircuit = openCircuit;
        // diluentIndex -1 leaves no record index to fall back on, so an unknown mix shows no
        // number, as in DIL 100%HE.
        s.diluentIndex = -1;
    }
    QGraphicsScene scene;
    DisplayReplica::draw(&scene, input(&samples, 0, true));
    QCOMPARE(textOf(scene, text).pos, QPointF(x, 5));
    // Open circuit shows "OC" in place of the setpoint.
    QCOMPARE(textOf(scene, QStringLiteral("OC")).text.isEmpty(), !openCircuit);
}

void tst_DisplayReplica::downWarningBlinks()
{
    ViewSampleList samples = twoSamples();
    QGraphicsScene scene;
    for (const bool deco : {false, true}) {
        DisplayReplica::Input in = input(&samples, 0, deco);
        // Setting bit 17 of activeAlarms brings up DOWN, as this test shows; blink picks which
        // phase of the warning is drawn.
        in.activeAlarms = quint64(1) << 17;
        in.blink = true;
        DisplayReplica::draw(&scene, in);
        const Text down = textOf(scene, QStringLiteral("DOWN"));
        QCOMPARE(down.colour, QColor(Qt::white));
        QCOMPARE(down.pos.y(), 5.0);
        // The on phase draws white DOWN text at y 5 over red. More than 1600 red pixels (160 by
        // 10) in the 400 by 240 picture shows a red band is there.
        QVERIFY(redPixels(render(scene)) > 160 * 10);
        // The gas readout gives way to the warning.
        QVERIFY(textOf(scene, QStringLiteral("DIL 1 21/35")).text.isEmpty());

        in.blink = false;
        DisplayReplica::draw(&scene, in);
        QCOMPARE(redPixels(render(scene)), 0);
        // The off phase has no red and shows six downward arrows (U+2193), extra bold and black,
        // starting left of the centre.
        const Text arrows = textOf(scene, QString(6, QChar(0x2193)));
        QCOMPARE(arrows.weight, 800);
        QCOMPARE(arrows.colour, QColor(Qt::black));
        QVERIFY(arrows.pos.x() < 0);

        // No alarm data at the cursor: no warning at all.
        in.alarmsKnown = false;
        // With alarmsKnown false the warning stays hidden, even in the on phase with the bit set.
        in.blink = true;
        DisplayReplica::draw(&scene, in);
        QVERIFY(textOf(scene, QStringLiteral("DOWN")).text.isEmpty());
    }
}

void tst_DisplayReplica::switchBarsStayOnTheFrame()
{
    ViewSampleList samples = twoSamples();
    // A maximum depth far beyond the screen's room widens the items past the frame.
    for (ViewSample &s : samples.samples) {
        // A maxDepth of 99999 pushes items past the frame, and switches 0x07 gives the three bars
        // checked below.
        s.maxDepth = 99999;
        s.switches = 0x07;
    }
    QGraphicsScene scene;
    DisplayReplica::draw(&scene, input(&samples, 0, true));
    QVERIFY(scene.itemsBoundingRect().width() > 400);
    // Without a sceneRect set, a QGraphicsScene grows its rect to cover every item, so this
    // equality shows the replica fixes it to the frame.
    QCOMPARE(scene.sceneRect(), QRectF(-200, -120, 400, 240));
    const QList<QRectF> black = blocks(scene, Qt::black);
    // The three bars are 30 by 6 at y 108, at x -170, -15 and 140, inside the frame's lower edge
    // at 120.
    for (const QRectF &bar :
         {QRectF(-170, 108, 30, 6), QRectF(-15, 108, 30, 6), QRectF(140, 108, 30, 6)})
        QVERIFY2(black.contains(bar), qPrintable(QStringLiteral("%1").arg(bar.x())));
}

void tst_DisplayReplica::redrawsLookLikeAFreshScene()
{
    ViewSampleList samples = twoSamples();
    DisplayReplica::Input in = input(&samples, 0.5);
    // Applies a change to every sample, for steps that alter the samples rather than the input.
    const auto everySample = [&samples](const std::function<void(ViewSample &)> &change) {
        for (ViewSample &s : samples.samples)
            change(s);
    };
    // Each step changes the input or the samples and the state carries on to the next.
    const struct
    {
        const char *name;
        // Each change acts on the shared in and samples, so every step starts from the state the
        // previous steps left.
        std::function<void()> change;
    } steps[] = {
        {"cells layout", [] {}},
        {"the same again", [] {}},
        {"cursor before the dive", [&in] { in.chartTime = -10; }},
        {"decompression layout",
         [&in] {
             in.chartTime = 0.5;
             in.decoLayout = true;
         }},
        {"DOWN blinking on",
         [&in] {
             in.activeAlarms = quint64(1) << 17;
             in.blink = true;
         }},
        {"DOWN blinking off", [&in] { in.blink = false; }},
        {"DOWN blinking on, cells layout",
         [&in] {
             in.blink = true;
             in.decoLayout = false;
         }},
        {"DOWN blinking off, cells layout", [&in] { in.blink = false; }},
        {"no alarm data", [&in] { in.alarmsKnown = false; }},
        {"open circuit, decompression layout",
         [&] {
             in.decoLayout = true;
             everySample([](ViewSample &s) { s.openCircuit = true; });
         }},
        {"setpoint with the ramp glyph",
         [&] {
             in.unit.firmwareVersion = 7001063;
             everySample([](ViewSample &s) {
                 s.openCircuit = false;
                 s.configuration = 0x02;
                 s.hasConfiguration = true;
                 s.setpointFlag = true;
             });
         }},
        {"no switch bars", [&] { everySample([](ViewSample &s) { s.switches = 0; }); }},
        {"all switch bars", [&] { everySample([](ViewSample &s) { s.switches = 0x77; }); }},
        {"percent batteries, C2 master, cells layout",
         [&] {
             in.decoLayout = false;
             everySample([](ViewSample &s) {
                 s.batteryPercent = true;
                 s.battery[2] = 64;
                 s.masterModeC2 = true;
             });
         }},
        {"old firmware's scrubber gauge",
         [&] {
             in.unit.firmwareVersion = 3000000;
             everySample([](ViewSample &s) { s.devices = 0x2A; });
         }},
        {"scrubber signs",
         [&] {
             in.unit.firmwareVersion = 8002012;
             everySample([](ViewSample &s) { s.devices = 0x80; });
         }},
        {"no source", [&in] { in.source = nullptr; }},
        {"source back", [&] { in.source = &samples; }},
        {"plot hidden", [&in] { in.plotShown = false; }},
        {"samples missing",
         [&] {
             in.plotShown = true;
             samples.missing = {0, 1};
         }},
        {"imperial, larger screen scale, decompression layout",
         [&] {
             samples.missing.clear();
             in.metric = false;
             in.fontScale = 1.25;
             in.decoLayout = true;
         }},
        {"missed deco, no ceiling, unknown mix",
         [&] {
             samples.diluents.clear();
             everySample([](ViewSample &s) {
                 s.missedDeco = true;
                 s.decoCeiling = 0;
             });
         }},
        {"screen scale back, second sample",
         [&in] {
             in.fontScale = 1;
             in.chartTime = 1;
         }},
        {"cells layout again", [&in] { in.decoLayout = false; }},
    };

    QGraphicsScene reused;
    for (const auto &step : steps) {
        step.change();
        // Each step draws once into the scene kept across steps and once into a new one; item
        // kinds, sceneRect and the fine picture must all match.
        DisplayReplica::draw(&reused, in);
        QGraphicsScene fresh;
        DisplayReplica::draw(&fresh, in);
        QCOMPARE(kinds(reused), kinds(fresh));
        QCOMPARE(reused.sceneRect(), fresh.sceneRect());
        const QImage drawn = renderFine(reused);
        const QImage expected = renderFine(fresh);
        if (bytes(drawn) != bytes(expected)) {
            // On a difference, both pictures are saved under VY_TEST_OUTPUT_DIR, named after the
            // step with spaces turned into hyphens, such as replica-DOWN-blinking-on-redrawn.png
            // beside replica-DOWN-blinking-on-fresh.png.
            const QString base = QStringLiteral(VY_TEST_OUTPUT_DIR "/replica-%1-")
                                     .arg(QString::fromLatin1(step.name).replace(' ', '-'));
            drawn.save(base + QStringLiteral("redrawn.png"));
            expected.save(base + QStringLiteral("fresh.png"));
            QFAIL(qPrintable(QStringLiteral("%1: the redrawn scene differs (pictures in %2)")
                                 .arg(QLatin1String(step.name), base)));
        }
    }
}

void tst_DisplayReplica::unchangedRedrawKeepsItems()
{
    ViewSampleList samples = twoSamples();
    QGraphicsScene scene;
    DisplayReplica::draw(&scene, input(&samples, 0.2));
    // The pointers to the first draw's items, compared later to show that the redraw keeps the
    // same objects.
    const QList<QGraphicsItem *> before = scene.items(Qt::AscendingOrder);
    // No text is set again, so no document is laid out again.
    int relaid = 0;
    for (QGraphicsItem *item : before) {
        if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item)) {
            // Each text document counts its content changes, so any text set again would be
            // counted.
            QObject::connect(text->document(), &QTextDocument::contentsChanged,
                             [&relaid] { ++relaid; });
        }
    }
    // The cursor moves within the same second: nothing the replica shows changes.
    DisplayReplica::draw(&scene, input(&samples, 0.3));
    QCOMPARE(scene.items(Qt::AscendingOrder), before);
    QCOMPARE(relaid, 0);

    // A new setpoint changes that one text in place.
    for (ViewSample &s : samples.samples)
        s.setpoint = 0.7;
    // Only the setpoint text changes, so relaid rises to 1 while the item list stays the same
    // objects.
    DisplayReplica::draw(&scene, input(&samples, 0.3));
    QCOMPARE(scene.items(Qt::AscendingOrder), before);
    QCOMPARE(relaid, 1);
    // 0.7 is written with two decimals, 0.70, in the place the earlier 1.30 held.
    QCOMPARE(textOf(scene, QStringLiteral("0.70")).pos, QPointF(-155, -116));
}

void tst_DisplayReplica::othersItemsAndClearing()
{
    ViewSampleList samples = twoSamples();
    const DisplayReplica::Input in = input(&samples, 0.5, true);
    QGraphicsScene fresh;
    DisplayReplica::draw(&fresh, in);
    // The fresh decompression-layout picture is the reference that every later state of the reused
    // scene must match.
    const QByteArray expected = bytes(renderFine(fresh));

    auto scene = std::make_unique<QGraphicsScene>();
    DisplayReplica::draw(scene.get(), in);
    // An item of someone else's is neither reused nor removed.
    QGraphicsTextItem *note = scene->addText(QStringLiteral("note"));
    note->setPos(-30, -30);
    // A cells-layout draw comes in between, so the foreign item has to survive a change of layout
    // as well.
    DisplayReplica::draw(scene.get(), input(&samples, 0.5));
    DisplayReplica::draw(scene.get(), in);
    QVERIFY(scene->items().contains(note));
    QCOMPARE(note->toPlainText(), QStringLiteral("note"));
    QCOMPARE(note->pos(), QPointF(-30, -30));
    // The note is hidden before rendering, so only the replica's items are compared.
    note->hide();
    QCOMPARE(bytes(renderFine(*scene)), expected);
    // Deleting a QGraphicsItem takes it out of its scene, so the scene holds no pointer to it
    // afterwards.
    delete note;

    // The scene cleared by its owner: the next draw starts over.
    scene->clear();
    // clear deletes every item, the replica's included, so this draw must not use any item it made
    // before.
    DisplayReplica::draw(scene.get(), in);
    QCOMPARE(kinds(*scene), kinds(fresh));
    QCOMPARE(bytes(renderFine(*scene)), expected);

    // One of the replica's items deleted, another taken out of the scene by someone else.
    QList<QGraphicsItem *> items = scene->items(Qt::AscendingOrder);
    // In stacking order, the item at position 3 is destroyed and the one at 7 only detached; the
    // draw must rebuild both without putting the detached one back.
    delete items.at(3);
    QGraphicsItem *taken = items.at(7);
    scene->removeItem(taken);
    DisplayReplica::draw(scene.get(), in);
    QCOMPARE(kinds(*scene), kinds(fresh));
    QCOMPARE(bytes(renderFine(*scene)), expected);
    // The detached item stays out of every scene, and the test, now its owner, deletes it.
    QVERIFY(!taken->scene());
    delete taken;

    // Two scenes drawn in turn keep their own items; a scene goes away after being drawn.
    QGraphicsScene other;
    DisplayReplica::draw(&other, input(&samples, 0.5));
    DisplayReplica::draw(scene.get(), in);
    QCOMPARE(bytes(renderFine(*scene)), expected);
    // Destroying the scene deletes its items; drawing other afterwards must still match the
    // reference.
    scene.reset();
    DisplayReplica::draw(&other, in);
    QCOMPARE(bytes(renderFine(other)), expected);
}

QTEST_MAIN(tst_DisplayReplica)
#include "tst_displayreplica.moc"
