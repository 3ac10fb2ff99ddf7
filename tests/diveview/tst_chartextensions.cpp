/*
 * Checks the chart library extensions by building charts and documents off-screen and then reading
 * their results. Rendering checks draw into a QImage and look at pixel colours, so each test sets
 * up white backgrounds and black ink. leftmostDarkColumn measures where a legend row's text
 * begins, and renderTextRow gives back both the picture and the row's laid-out rectangle. The
 * document object tests pass the picture to the object through a QTextCharFormat property, in the
 * same way a text document would.
 */
#include "diveview/formatdepthfeetinches.h"
#include "diveview/qcpdocumentobject.h"
#include "diveview/qcpstringlegenditem.h"
#include "diveview/qcustomplotext.h"

#include <QtTest>

#include <QPicture>
#include <QTextCharFormat>

// The chart library extensions: the chart that reports leaving, the text-only legend row, the
// feet-and-inches depth text and the chart document object.

namespace {

// The leftmost column in the rectangle that holds a dark pixel; -1 when none does.
int leftmostDarkColumn(const QImage &image, const QRect &rect)
{
    // The scan runs column by column, so the first dark pixel it finds lies in the leftmost dark
    // column. The loop bounds are also clipped to the image, so a rectangle that sticks out past
    // the image is never read out of range.
    for (int x = rect.left(); x <= rect.right() && x < image.width(); ++x) {
        for (int y = rect.top(); y <= rect.bottom() && y < image.height(); ++y) {
            // qGray gives 0 for black and 255 for white, so only pixels darker than mid grey count
            // as ink.
            if (qGray(image.pixel(x, y)) < 128)
                return x;
        }
    }
    // This is also the result for an empty rectangle or one that lies wholly outside the image.
    return -1;
}

// A chart whose legend holds one text row; returns the rendered chart.
QImage renderTextRow(const QString &text, int indent, QRect *rowRect)
{
    QCustomPlot plot;
    plot.resize(400, 300);
    plot.legend->setVisible(true);
    // A white fill, no border and black text mean any dark pixel inside the row can only come from
    // the row's text.
    plot.legend->setBrush(Qt::white);
    plot.legend->setBorderPen(Qt::NoPen);
    plot.legend->setTextColor(Qt::black);
    auto *row = new QCPStringLegendItem(plot.legend, text, indent);
    // The minimum size keeps the row's rectangle the same whatever the text is, so rows with
    // different text or indent can be compared column by column.
    row->setMinimumSize(120, 20);
    plot.legend->addElement(0, 0, row);
    // Rendering lays the chart out at the given size; the row's place is known afterwards.
    const QImage image = plot.toPixmap(400, 300).toImage();
    *rowRect = row->rect();
    return image;
}

} // namespace

class tst_ChartExtensions : public QObject
{
    Q_OBJECT

private slots:
    void feetAndInches_data();
    void feetAndInches();
    void mouseLeave();
    void stringRowIndent();
    void stringRowEmptyDrawsNothing();
    void stringRowSetText();
    void documentObjectEmpty();
    void documentObjectScales();
    void documentObjectInterface();
};

void tst_ChartExtensions::feetAndInches_data()
{
    QTest::addColumn<double>("metres");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "0' 0\"";
    QTest::newRow("1") << 1.0 << "3' 3\"";
    QTest::newRow("3") << 3.0 << "9' 9\"";
    QTest::newRow("10") << 10.0 << "32' 6\"";
    QTest::newRow("30.5") << 30.5 << "99' 3\"";
    QTest::newRow("0.31") << 0.31 << "1' 0\"";
    QTest::newRow("100") << 100.0 << "325' 8\"";
    // Non-finite depths are expected to read as zero, not as a garbled number.
    QTest::newRow("NaN") << qQNaN() << "0' 0\"";
    QTest::newRow("infinite") << qInf() << "0' 0\"";
}

void tst_ChartExtensions::feetAndInches()
{
    QFETCH(double, metres);
    // QTEST compares the result with the row's "text" column directly, so no second fetch is
    // needed.
    QTEST(formatDepthFeetInches(metres), "text");
}

void tst_ChartExtensions::mouseLeave()
{
    QCustomPlotExt plot;
    // The class name can only be this if the type has its own meta-object, and the mouseLeave
    // signal depends on that meta-object.
    QCOMPARE(plot.metaObject()->className(), "QCustomPlotExt");
    QSignalSpy spy(&plot, &QCustomPlotExt::mouseLeave);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&plot, &leave);
    QCOMPARE(spy.count(), 1);
    // The signal passes on the very event it received, not a copy, so the pointers must be equal.
    QCOMPARE(spy.at(0).at(0).value<QEvent *>(), &leave);
    QCoreApplication::sendEvent(&plot, &leave);
    // Sending the same event twice emits twice, so repeated leave events are not merged into one.
    QCOMPARE(spy.count(), 2);
}

void tst_ChartExtensions::stringRowIndent()
{
    QRect plain;
    QRect indented;
    const QImage atZero = renderTextRow(QStringLiteral("Time"), 0, &plain);
    const QImage atIndent = renderTextRow(QStringLiteral("Time"), 39, &indented);
    // The indent must not change the row's size or position; only the place where the text is
    // drawn may move.
    QCOMPARE(plain, indented);
    const int zeroColumn = leftmostDarkColumn(atZero, plain);
    const int indentColumn = leftmostDarkColumn(atIndent, indented);
    QVERIFY(zeroColumn >= plain.left());
    // With no indent, the text starts within a few pixels of the row's left edge.
    QVERIFY(zeroColumn < plain.left() + 5);
    // Both pictures share the same rectangle, so the difference in columns is exactly the indent
    // in pixels.
    QCOMPARE(indentColumn - zeroColumn, 39);
}

void tst_ChartExtensions::stringRowEmptyDrawsNothing()
{
    QRect rect;
    const QImage image = renderTextRow(QString(), 0, &rect);
    // An empty text leaves the row's area without any dark pixel.
    QCOMPARE(leftmostDarkColumn(image, rect), -1);
}

void tst_ChartExtensions::stringRowSetText()
{
    QCustomPlot plot;
    // The constructor's text and indent can be read back, and setText replaces the text while
    // keeping the indent.
    QCPStringLegendItem row(plot.legend, QStringLiteral("a"), 3);
    QCOMPARE(row.text(), QStringLiteral("a"));
    QCOMPARE(row.indent(), 3);
    row.setText(QStringLiteral("0:10:00"));
    QCOMPARE(row.text(), QStringLiteral("0:10:00"));
}

void tst_ChartExtensions::documentObjectEmpty()
{
    QCPDocumentObject object;
    QTextCharFormat format;
    // ignoreMessage both hides the expected debug line and makes the test fail if that line never
    // comes, one expectation for each call.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Plot object is empty$")));
    QCOMPARE(object.intrinsicSize(nullptr, 0, format), QSizeF(10, 10));

    // A property holding a null QPicture is treated the same as a missing property: same size,
    // same message.
    format.setProperty(QCPDocumentObject::pictureProperty, QVariant::fromValue(QPicture()));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Plot object is empty$")));
    QCOMPARE(object.intrinsicSize(nullptr, 0, format), QSizeF(10, 10));

    QImage image(50, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    object.drawObject(&painter, QRectF(0, 0, 50, 50), nullptr, 0, format);
    painter.end();
    // Drawing with no usable picture leaves the target untouched, so the centre pixel stays white.
    QCOMPARE(image.pixel(25, 25), QColor(Qt::white).rgb());
}

void tst_ChartExtensions::documentObjectScales()
{
    QPicture picture;
    {
        QPainter recorder(&picture);
        recorder.fillRect(QRect(0, 0, 400, 200), Qt::black);
    }
    // The recorded picture's bounding rectangle gives its natural size, which intrinsicSize is
    // expected to report unchanged.
    QCOMPARE(picture.boundingRect().size(), QSize(400, 200));
    QTextCharFormat format;
    format.setProperty(QCPDocumentObject::pictureProperty, QVariant::fromValue(picture));

    QCPDocumentObject object;
    QCOMPARE(object.intrinsicSize(nullptr, 0, format), QSizeF(400, 200));

    // Drawn into 200 x 200 at (20, 30): half size, the whole picture, nothing outside its place.
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    object.drawObject(&painter, QRectF(20, 30, 200, 200), nullptr, 0, format);
    painter.end();
    const QRgb black = QColor(Qt::black).rgb();
    const QRgb white = QColor(Qt::white).rgb();
    // Scaling keeps the aspect ratio: 400 x 200 scaled by 0.5 becomes 200 x 100, so black covers x
    // 20 to 220 and y 30 to 130. The tests at (222, 128) and (218, 132) fall just past the right
    // and bottom edges, and (18, 28) falls just before the origin.
    QCOMPARE(image.pixel(21, 31), black);
    QCOMPARE(image.pixel(218, 128), black);
    QCOMPARE(image.pixel(222, 128), white);
    QCOMPARE(image.pixel(218, 132), white);
    QCOMPARE(image.pixel(18, 28), white);
}

void tst_ChartExtensions::documentObjectInterface()
{
    QCPDocumentObject object;
    // qt_metacast must answer both the interface's class name and the interface identifier Qt
    // declares for QTextObjectInterface. A text document needs these answers before it can use the
    // object as a handler.
    QVERIFY(object.qt_metacast("QTextObjectInterface"));
    QVERIFY(object.qt_metacast("org.qt-project.Qt.QTextObjectInterface"));
    // The picture type must resolve by name to the same meta-type as the compiled QPicture type.
    QCOMPARE(QMetaType::fromName("QPicture"), QMetaType::fromType<QPicture>());
}

QTEST_MAIN(tst_ChartExtensions)
#include "tst_chartextensions.moc"
