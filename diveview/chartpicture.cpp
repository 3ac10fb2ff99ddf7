#include "diveview/chartpicture.h"

#include "core/safefilewriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <iterator>

#include <qcustomplot.h>

namespace {

constexpr double MetresPerInch = 0.0254;

// Picture formats as the library's save functions name them, with the quality each passes (none
// for BMP).
struct ImageKind
{
    ChartPicture::Format format;
    const char *name;
    int quality;
};

constexpr ImageKind ImageKinds[] = {
    {ChartPicture::Format::Bmp, "BMP", -1},
    {ChartPicture::Format::Jpg, "JPG", ChartPicture::ImageQuality},
    {ChartPicture::Format::Png, "PNG", ChartPicture::ImageQuality},
};

// The library draws a PDF page through its protected draw() and background brush. Pointers to
// those members, taken in a class derived from the chart, reach them on any chart, so the page is
// drawn by the library's own code rather than by a copy of it.
class PlotMembers : public QCustomPlot
{
public:
    static void drawOn(QCustomPlot &plot, QCPPainter *painter)
    {
        (plot.*(&PlotMembers::draw))(painter);
    }
    static QBrush backgroundBrush(const QCustomPlot &plot)
    {
        return plot.*(&PlotMembers::mBackgroundBrush);
    }
};

} // namespace

const char *const ChartPicture::PdfCreator = "Vy LumiVane";
const char *const ChartPicture::PdfTitle = "Vy LumiVane PDF";

QByteArray ChartPicture::render(QCustomPlot &plot, Format format)
{
    return format == Format::Pdf ? renderPdf(plot) : renderImage(plot, format);
}

bool ChartPicture::save(QCustomPlot &plot, Format format, const QString &path, QString *errorText)
{
    // Nothing is drawn for a name that would be refused.
    if (!SafeFileWriter::isReplaceable(path)) {
        if (errorText)
            *errorText = SafeFileWriter::refusedText(path);
        return false;
    }
    const QByteArray bytes = render(plot, format);
    if (bytes.isEmpty()) {
        if (errorText)
            *errorText
                = QCoreApplication::translate("ChartPicture", "The chart could not be drawn");
        return false;
    }
    return SafeFileWriter::writeFile(path, bytes, errorText);
}

QByteArray ChartPicture::renderPdf(QCustomPlot &plot)
{
    // The library prints through a printer at screen resolution; the writer takes that same
    // resolution, so that cosmetic pens and text come out alike.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(printer.resolution());
    writer.setCreator(QString::fromLatin1(PdfCreator));
    writer.setTitle(QString::fromLatin1(PdfTitle));

    // One page of the widget's size, a point for each pixel.
    const QRect page(0, 0, plot.width(), plot.height());
    QPageLayout layout;
    layout.setMode(QPageLayout::FullPageMode);
    layout.setOrientation(QPageLayout::Portrait);
    layout.setMargins(QMarginsF(0, 0, 0, 0));
    layout.setPageSize(QPageSize(page.size(), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageLayout(layout);

    const QRect oldViewport = plot.viewport();
    plot.setViewport(page);
    QCPPainter painter;
    bool drawn = painter.begin(&writer);
    if (drawn) {
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        painter.setMode(QCPPainter::pmNonCosmetic, false); // cosmetic pens allowed
        painter.setWindow(page);
        // A white or transparent background is the page's own.
        const QBrush background = PlotMembers::backgroundBrush(plot);
        if (background.style() != Qt::NoBrush && background.color() != Qt::white
            && background.color() != Qt::transparent && background.color().alpha() > 0) {
            painter.fillRect(page, background);
        }
        PlotMembers::drawOn(plot, &painter);
        drawn = painter.end();
    }
    plot.setViewport(oldViewport);
    return drawn ? buffer.data() : QByteArray();
}

QByteArray ChartPicture::renderImage(QCustomPlot &plot, Format format)
{
    const ImageKind *kind
        = std::find_if(std::begin(ImageKinds), std::end(ImageKinds),
                       [format](const ImageKind &k) { return k.format == format; });
    if (kind == std::end(ImageKinds))
        return QByteArray();
    QImage image = plot.toPixmap(0, 0, 1.0).toImage();
    if (image.isNull())
        return QByteArray();
    // Stored with the picture, so other programs show it at its intended size.
    const int dotsPerMetre = int(ImageResolution / MetresPerInch);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, kind->name, kind->quality))
        return QByteArray();
    return buffer.data();
}
