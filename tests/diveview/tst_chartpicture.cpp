// The chart's PDF and pictures drawn into memory hold what the chart library's own save functions
// write with the window's parameters: the same bytes for BMP, JPEG and PNG, and for the PDF the
// same bytes but for the second it names as its creation date, and the same page when an
// independent reader draws it.

#include "diveview/chartpicture.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcustomplot.h>

namespace {

constexpr int ChartWidth = 700;
constexpr int ChartHeight = 420;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray withoutDate(const QByteArray &pdf)
{
    static const QRegularExpression date(QStringLiteral("/CreationDate \\(D:[^)]*\\)"));
    return QString::fromLatin1(pdf).replace(date, QStringLiteral("/CreationDate ()")).toLatin1();
}

// A chart with what the dive chart draws: lines, a filled graph, text, a legend, a coloured
// background and a cosmetic pen.
void fill(QCustomPlot &plot)
{
    plot.resize(ChartWidth, ChartHeight);
    plot.setBackground(QBrush(QColor(230, 240, 250)));
    QCPGraph *depth = plot.addGraph();
    depth->setName(QStringLiteral("Depth"));
    depth->setData({0, 60, 300, 900, 1500}, {0, 8, 31.5, 30, 0});
    depth->setBrush(QColor(0, 90, 200, 60));
    QCPGraph *ppo2 = plot.addGraph(plot.xAxis, plot.yAxis2);
    ppo2->setName(QStringLiteral("PPO2"));
    ppo2->setPen(QPen(Qt::red, 0));
    ppo2->setData({0, 300, 900, 1500}, {0.7, 1.3, 1.3, 0.7});
    plot.yAxis2->setVisible(true);
    plot.xAxis->setLabel(QStringLiteral("Time"));
    plot.yAxis->setLabel(QStringLiteral("Depth (m)"));
    plot.yAxis->setRangeReversed(true);
    plot.legend->setVisible(true);
    plot.rescaleAxes();
    plot.replot();
}

} // namespace

class TestChartPicture : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheLibrary_data();
    void sameAsTheLibrary();
    void pdfPageSameAsTheLibrary();
    void savedWhole();
};

void TestChartPicture::sameAsTheLibrary_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("pdf") << int(ChartPicture::Format::Pdf);
    QTest::newRow("bmp") << int(ChartPicture::Format::Bmp);
    QTest::newRow("jpg") << int(ChartPicture::Format::Jpg);
    QTest::newRow("png") << int(ChartPicture::Format::Png);
}

void TestChartPicture::sameAsTheLibrary()
{
    QFETCH(int, format);
    QCustomPlot plot;
    fill(plot);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library"));
    const int quality = ChartPicture::ImageQuality;
    const int dpi = ChartPicture::ImageResolution;
    switch (ChartPicture::Format(format)) {
    case ChartPicture::Format::Pdf:
        QVERIFY(plot.savePdf(path, 0, 0, QCP::epAllowCosmetic,
                             QString::fromLatin1(ChartPicture::PdfCreator),
                             QString::fromLatin1(ChartPicture::PdfTitle)));
        break;
    case ChartPicture::Format::Bmp:
        QVERIFY(plot.saveBmp(path, 0, 0, 1.0, dpi, QCP::ruDotsPerInch));
        break;
    case ChartPicture::Format::Jpg:
        QVERIFY(plot.saveJpg(path, 0, 0, 1.0, quality, dpi, QCP::ruDotsPerInch));
        break;
    case ChartPicture::Format::Png:
        QVERIFY(plot.savePng(path, 0, 0, 1.0, quality, dpi, QCP::ruDotsPerInch));
        break;
    }
    const QByteArray library = fileBytes(path);
    const QRect viewport = plot.viewport();
    const QByteArray ours = ChartPicture::render(plot, ChartPicture::Format(format));
    QVERIFY(library.size() > 1000);
    if (ChartPicture::Format(format) == ChartPicture::Format::Pdf) {
        QCOMPARE(withoutDate(ours), withoutDate(library));
    } else {
        QCOMPARE(ours, library);
        const QImage image = QImage::fromData(ours);
        QCOMPARE(image.size(), QSize(ChartWidth, ChartHeight));
        QCOMPARE(image.dotsPerMeterX(), 3779); // 96 dots per inch
    }
    // Drawing into memory leaves the chart's own view as it was.
    QCOMPARE(plot.viewport(), viewport);
}

void TestChartPicture::pdfPageSameAsTheLibrary()
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
    QCustomPlot plot;
    fill(plot);
    QTemporaryDir dir;
    const QString library = dir.filePath(QStringLiteral("library.pdf"));
    const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
    QVERIFY(plot.savePdf(library, 0, 0, QCP::epAllowCosmetic,
                         QString::fromLatin1(ChartPicture::PdfCreator),
                         QString::fromLatin1(ChartPicture::PdfTitle)));
    QVERIFY(ChartPicture::save(plot, ChartPicture::Format::Pdf, ours));
    QImage pages[2];
    const QString files[2] = {library, ours};
    for (int i = 0; i < 2; ++i) {
        const QString prefix = dir.filePath(QStringLiteral("page%1").arg(i));
        QCOMPARE(QProcess::execute(pdftoppm, {"-png", "-r", "72", "-singlefile", files[i], prefix}),
                 0);
        pages[i] = QImage(prefix + QStringLiteral(".png"));
        QVERIFY(!pages[i].isNull());
    }
    // At 72 dots per inch a point is a pixel: the page has the widget's size.
    QCOMPARE(pages[1].size(), QSize(ChartWidth, ChartHeight));
    QCOMPARE(pages[1], pages[0]);
}

void TestChartPicture::savedWhole()
{
    QCustomPlot plot;
    fill(plot);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.png"));
    QString error;
    QVERIFY2(ChartPicture::save(plot, ChartPicture::Format::Png, path, &error), qPrintable(error));
    QCOMPARE(fileBytes(path), ChartPicture::render(plot, ChartPicture::Format::Png));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList {QStringLiteral("chart.png")});
}

QTEST_MAIN(TestChartPicture)
#include "tst_chartpicture.moc"
