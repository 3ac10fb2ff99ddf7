#pragma once

#include <QByteArray>
#include <QString>

class QCustomPlot;

// The chart saved as a PDF page or as a BMP, JPEG or PNG picture, drawn as the chart library's
// own savePdf, saveBmp, saveJpg and savePng draw it with the window's parameters (the widget's
// size, scale 1, 96 dots per inch, quality 100, cosmetic pens allowed, the PDF's creator and
// title), so the files hold the same pictures. The library's functions write straight into the
// target and ignore the result of their writes; here the file is drawn into memory and handed to
// SafeFileWriter, so a failed write or a killed process leaves the old file, and a link or special
// file under the chosen name is refused.
class ChartPicture
{
public:
    enum class Format { Pdf, Bmp, Jpg, Png };

    // The bytes of the file; empty when the chart could not be drawn.
    static QByteArray render(QCustomPlot &plot, Format format);
    // Draws the chart and writes it to `path` whole or not at all; false with the reason (the
    // refusal text or the file system's error) in `errorText`.
    static bool save(QCustomPlot &plot, Format format, const QString &path,
                     QString *errorText = nullptr);

    // The PDF's creator and title.
    static const char *const PdfCreator;
    static const char *const PdfTitle;
    static constexpr int ImageQuality = 100;
    static constexpr int ImageResolution = 96; // dots per inch

private:
    static QByteArray renderPdf(QCustomPlot &plot);
    static QByteArray renderImage(QCustomPlot &plot, Format format);
};
