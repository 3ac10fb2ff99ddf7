// Draws every image of the program's resources and writes the resource collection file that packs
// them together with the embedded fonts. Run at build time; nothing here is shipped.

#include "glyphs.h"

#include <QCommandLineParser>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// The house colours: dark grey panels, yellow buttons, grey for what is not available.
const QColor darkGrey(62, 62, 62);
// The yellow is the accent of most palettes. In onYellow, which is drawn over yellow buttons, it
// moves to the paper role instead, so knock-outs show the button's own colour.
const QColor yellow(255, 221, 0);
const QColor white(255, 255, 255);

// Dark outlines, yellow fills and white knock-outs. The mark is left invalid, so markColour()
// falls back to the dark ink for lines over the accent.
const GlyphPalette onLight {darkGrey, yellow, white};
// The tool bars are dark grey themselves: light outlines, dark marks on the yellow.
const QColor lightInk(236, 236, 236);
// The fourth member sets the mark explicitly. Without it, markColour() would return the light ink,
// and lines over the yellow fills would be light on yellow.
const GlyphPalette onToolBar {lightInk, yellow, darkGrey, darkGrey};
// Greyed ink and a pale accent. The mark is unset, so lines over a fill take the grey ink as well.
const GlyphPalette onLightDisabled {QColor(178, 178, 178), QColor(226, 226, 226), white};
// Accent and paper trade places: fills become white and knock-outs take the yellow of the button
// underneath.
const GlyphPalette onYellow {darkGrey, white, yellow};
// Every role is a grey, so a disabled yellow button shows no yellow at all.
const GlyphPalette onYellowDisabled {QColor(140, 140, 140), QColor(226, 226, 226),
                                     QColor(199, 199, 199)};
// Near-white ink with dark grey paper. The mark is unset, so markColour() returns the near-white
// ink.
const GlyphPalette onDark {QColor(250, 250, 250), yellow, darkGrey};
const GlyphPalette onDarkDisabled {QColor(97, 97, 97), QColor(170, 170, 170),
                                   QColor(199, 199, 199)};
// Only the 14 px drop-down arrow entry uses this palette.
const GlyphPalette comboArrow {QColor(97, 97, 97), yellow, white};
// Same colours as onLight; only the four large .bmp entries use this palette and largeDisabled.
const GlyphPalette largeNormal {darkGrey, yellow, white};
const GlyphPalette largeDisabled {QColor(168, 168, 168), QColor(228, 228, 228), white};

// Each entry describes one output image. renderIcon turns it into a QImage, and main saves it
// under path and lists it in the collection.
struct IconRecipe
{
    // The ".bmp" suffix alone selects bitmap output: renderIcon then drops alpha, and saveImage
    // writes BMP instead of PNG.
    const char *path; // relative to the resource root
    GlyphFunction glyph;
    // Points at one of the namespace-scope palettes above, which outlive every use.
    const GlyphPalette *palette;
    QSize canvas;
    // For example, 52 on a 52 x 52 canvas fills it edge to edge, while 24 on a 44 x 32 background
    // leaves a margin.
    int glyphSize; // edge of the square the 24-unit design grid is scaled into
    // Only the horizontal centre can be set; the vertical centre is always half the canvas height.
    int glyphCentreX; // -1: centred on the canvas
    // Only the .bmp entries set one (white), so their converted pixels have a defined colour where
    // nothing is drawn.
    QColor background; // invalid: transparent (bitmaps always get a background)
};

// Tool-bar and session-bar icons are drawn at twice their 26 px display size so that they stay
// sharp when scaled. Images that style sheets place as backgrounds are drawn at their final size:
// style sheets never scale background images. They sit in the 45 px left padding of their button.
constexpr QSize toolIcon(52, 52);
// With backgroundGlyphCentre 23 and a 24 px glyph, the box spans x 11 to 35 and y 4 to 28, inside
// the 45 px padding.
constexpr QSize buttonBackground(44, 32);
constexpr int backgroundGlyph = 24;
constexpr int backgroundGlyphCentre = 23;
// The large entries scale the grid to 184 px, centred, leaving an 8 px white margin on every side.
constexpr QSize largeBitmap(200, 200);

// Row order only sets the order of writing and of the entries in the collection file.
const IconRecipe iconTable[] = {
    // Main tool bar (dark grey: the enabled pictures in light outlines, the disabled in grey).
    {"Images/browse_toolbar.png", Glyphs::openFolder, &onToolBar, toolIcon, 52, -1, {}},
    {"Images/browse_toolbar_disabled.png",
     Glyphs::openFolder,
     &onLightDisabled,
     toolIcon,
     52,
     -1,
     {}},
    {"Images/datatransfer.png", Glyphs::exchange, &onToolBar, toolIcon, 52, -1, {}},
    {"Images/datatransfer_disabled.png", Glyphs::exchange, &onLightDisabled, toolIcon, 52, -1, {}},
    {"Images/save.png", Glyphs::floppy, &onToolBar, toolIcon, 52, -1, {}},
    {"Images/save_disabled.png", Glyphs::floppy, &onLightDisabled, toolIcon, 52, -1, {}},
    {"Images/save_uddf.png", Glyphs::uddfDocument, &onToolBar, toolIcon, 52, -1, {}},
    {"Images/save_uddf_disabled.png", Glyphs::uddfDocument, &onLightDisabled, toolIcon, 52, -1, {}},
    {"Images/chart_options.png", Glyphs::chartOptions, &onToolBar, toolIcon, 52, -1, {}},
    {"Images/chart_options_disabled.png",
     Glyphs::chartOptions,
     &onLightDisabled,
     toolIcon,
     52,
     -1,
     {}},
    {"Images/goto_previous.png", Glyphs::previous, &onToolBar, toolIcon, 52, -1, {}},
    {"Images/goto_previous_disabled.png", Glyphs::previous, &onLightDisabled, toolIcon, 52, -1, {}},
    {"Images/goto_next.png", Glyphs::next, &onToolBar, toolIcon, 52, -1, {}},
    {"Images/goto_next_disabled.png", Glyphs::next, &onLightDisabled, toolIcon, 52, -1, {}},
    // The dive-directory button's style sheet shows these at their own size (checked, unchecked).
    {"Images/dirtree.png", Glyphs::dirTree, &onToolBar, QSize(26, 26), 26, -1, {}},
    {"Images/dirtree_disabled.png", Glyphs::dirTree, &onLightDisabled, QSize(26, 26), 26, -1, {}},
    // Session bar, dark grey too.
    {"Images/goto_first.png", Glyphs::first, &onToolBar, toolIcon, 52, -1, {}},
    {"Images/goto_default.png", Glyphs::home, &onToolBar, toolIcon, 52, -1, {}},
    {"Images/goto_last.png", Glyphs::last, &onToolBar, toolIcon, 52, -1, {}},
    // Small arrows of the main window, the chart options and the record view.
    {"Images/downarrowsmall.png", Glyphs::chevronDown, &onLight, QSize(16, 16), 16, -1, {}},
    {"Images/uparrowsmall.png", Glyphs::chevronUp, &onLight, QSize(16, 16), 16, -1, {}},
    {"Images/order_arrow_down.png", Glyphs::triangleDown, &onLight, QSize(16, 16), 16, -1, {}},
    {"Images/order_arrow_up.png", Glyphs::triangleUp, &onLight, QSize(16, 16), 16, -1, {}},
    {"Images/upArrow.png", Glyphs::levelUp, &onLight, QSize(32, 32), 32, -1, {}},
    {"Images/dropdownarrow.png", Glyphs::chevronDown, &comboArrow, QSize(14, 14), 14, -1, {}},
    // Connection dialog: white and yellow buttons carry their picture in the left padding.
    {"Images/clocksync.png",
     Glyphs::clockSync,
     &onLight,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    {"Images/clocksync_disabled.png",
     Glyphs::clockSync,
     &onLightDisabled,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    {"Images/support.png",
     Glyphs::headset,
     &onLight,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    {"Images/support_disabled.png",
     Glyphs::headset,
     &onLightDisabled,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    {"Images/search.png",
     Glyphs::magnifier,
     &onLight,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    {"Images/search_disabled.png",
     Glyphs::magnifier,
     &onLightDisabled,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    {"Images/deviceinfoleft.png",
     Glyphs::info,
     &onYellow,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    // Dark buttons of the connection dialog; disabled they turn light grey.
    {"Images/downloadtodevice.png",
     Glyphs::downloadTrayAccent,
     &onDark,
     QSize(44, 40),
     26,
     backgroundGlyphCentre,
     {}},
    {"Images/downloadtodevice_disabled.png",
     Glyphs::downloadTrayAccent,
     &onDarkDisabled,
     QSize(44, 40),
     26,
     backgroundGlyphCentre,
     {}},
    {"Images/uploadtodevice.png",
     Glyphs::uploadTrayAccent,
     &onDark,
     QSize(44, 40),
     26,
     backgroundGlyphCentre,
     {}},
    {"Images/uploadtodevice_disabled.png",
     Glyphs::uploadTrayAccent,
     &onDarkDisabled,
     QSize(44, 40),
     26,
     backgroundGlyphCentre,
     {}},
    // The large pictures beside them, shown scaled on the dialog's white centre row.
    {"Images/downloadlargest.bmp", Glyphs::largeDownload, &largeNormal, largeBitmap, 184, -1,
     white},
    {"Images/downloadlargest_disabled.bmp", Glyphs::largeDownload, &largeDisabled, largeBitmap, 184,
     -1, white},
    {"Images/uploadlargest.bmp", Glyphs::largeUpload, &largeNormal, largeBitmap, 184, -1, white},
    {"Images/uploadlargest_disabled.bmp", Glyphs::largeUpload, &largeDisabled, largeBitmap, 184, -1,
     white},
    // Download and upload dialogs: yellow buttons.
    {"Images/browse.png",
     Glyphs::folder,
     &onYellow,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    {"Images/browse_disabled.png",
     Glyphs::folder,
     &onYellowDisabled,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    {"Images/downloadsmall.png",
     Glyphs::downloadTray,
     &onYellow,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    {"Images/downloadsmall_disabled.png",
     Glyphs::downloadTray,
     &onYellowDisabled,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    {"Images/uploadsmall.png",
     Glyphs::uploadTray,
     &onYellow,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    {"Images/uploadsmall_disabled.png",
     Glyphs::uploadTray,
     &onYellowDisabled,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    // Remote support dialog: the yellow CONNECT and SEND buttons. Their style sheets name no
    // picture for the disabled state, so these also stand on the grey of a disabled button.
    {"Images/supportconnect.png",
     Glyphs::plug,
     &onYellow,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    {"Images/sendmessage.png",
     Glyphs::paperPlane,
     &onYellow,
     buttonBackground,
     backgroundGlyph,
     backgroundGlyphCentre,
     {}},
    // Theme designer tool row (shown at 20 x 20).
    {"Images/save_theme.png", Glyphs::floppy, &onLight, QSize(40, 40), 40, -1, {}},
    {"Images/delete_theme.png", Glyphs::trash, &onLight, QSize(40, 40), 40, -1, {}},
    {"Images/undo.png", Glyphs::undo, &onLight, QSize(40, 40), 40, -1, {}},
    {"Images/redo.png", Glyphs::redo, &onLight, QSize(40, 40), 40, -1, {}},
};

struct SplashRecipe
{
    const char *path;
    // Multiplies both sides of splashDesign; for example, 1.5 gives 840 x 525 pixels.
    qreal scale; // of the 560 x 350 design
};

const SplashRecipe splashTable[] = {
    {"Images/VyLumiVaneSplashSmall.bmp", 1.0},
    {"Images/VyLumiVaneSplashMedium.bmp", 1.5},
    {"Images/VyLumiVaneSplashLarge.bmp", 2.0},
};
constexpr QSizeF splashDesign(560, 350);

// Seven sizes, one icon directory entry each. 256 cannot fit the entry's one-byte edge field, so
// writeIcon stores it as 0.
constexpr int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Paths to font files, not family names; fontFromFile registers each one before use.
struct Fonts
{
    QString light;
    QString regular;
    QString semibold;
    QString bold;
};

void drawGlyph(QPainter &p, GlyphFunction glyph, const GlyphPalette &palette, const QRectF &box)
{
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    glyph(p, palette);
    p.restore();
}

QImage renderIcon(const IconRecipe &recipe)
{
    // The output format is decided by the path suffix, the same test saveImage applies.
    const bool bitmap = QByteArray(recipe.path).endsWith(".bmp");
    // Painting is done with alpha, even for bitmaps; alpha is removed only at the end.
    QImage image(recipe.canvas, QImage::Format_ARGB32_Premultiplied);
    // Without a background the canvas starts fully transparent, so everything the glyph leaves
    // unpainted stays see-through in the PNG.
    image.fill(recipe.background.isValid() ? recipe.background : QColor(Qt::transparent));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // With glyphCentreX -1 on the 52 px tool icon, cx is 26; with half 26, the box becomes (0, 0,
    // 52, 52).
    const qreal cx = recipe.glyphCentreX < 0 ? recipe.canvas.width() / 2.0 : recipe.glyphCentreX;
    const qreal cy = recipe.canvas.height() / 2.0;
    const qreal half = recipe.glyphSize / 2.0;
    drawGlyph(p, recipe.glyph, *recipe.palette,
              QRectF(cx - half, cy - half, recipe.glyphSize, recipe.glyphSize));
    // The painter must stop before the image is converted or returned, so the copy holds every
    // stroke.
    p.end();
    // Bitmaps carry no alpha, so the pixels are flattened; their white background already fills
    // every pixel.
    return bitmap ? image.convertToFormat(QImage::Format_RGB888) : image;
}

// Used only by writeIcon, once per entry of iconSizes.
QImage renderAppMark(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The paper is white at alpha 110, so the knock-outs let whatever lies behind the icon show
    // through faintly.
    drawGlyph(p, Glyphs::appMark, GlyphPalette {darkGrey, yellow, QColor(255, 255, 255, 110)},
              QRectF(0, 0, size, size));
    p.end();
    // Straight (non-premultiplied) alpha, because writeIcon copies qRed/qGreen/qBlue unchanged
    // into the file. Premultiplied values would darken every semi-transparent pixel.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// If the file cannot be loaded, addApplicationFont returns -1 and the family list is empty. The
// font then falls back to a generic sans-serif family instead of failing.
QFont fontFromFile(const QString &file, qreal pixelSize)
{
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    QFont font(families.isEmpty() ? QStringLiteral("sans-serif") : families.first());
    // QFont pixel sizes are whole numbers, so fractional requests are rounded.
    font.setPixelSize(qRound(pixelSize));
    return font;
}

QImage renderSplash(qreal scale, const Fonts &fonts)
{
    // Rounding of splashDesign times scale; all three scales in splashTable give whole sizes.
    const QSize size = (splashDesign * scale).toSize();
    // Left unfilled because the gradient below covers the whole design area.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // From here on, every coordinate is in 560 x 350 design units, whatever the output size.
    p.scale(scale, scale);

    const QRectF area(QPointF(0, 0), splashDesign);
    QLinearGradient panel(0, 0, 0, area.height());
    panel.setColorAt(0, QColor(66, 66, 66));
    panel.setColorAt(1, QColor(36, 36, 36));
    p.fillRect(area, panel);

    // Depth lines and a dive profile along the bottom, faint, as on the program's chart.
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    // Lines at 235, 258, 281, 304 and 327: five in all, since 350 is excluded.
    for (qreal y = 235; y < area.height(); y += 23)
        p.drawLine(QPointF(0, y), QPointF(area.width(), y));
    // The profile starts and ends on the y = 232 baseline and dips below it, so it reads as a dive
    // descending and surfacing.
    QPainterPath profile;
    profile.moveTo(0, 232);
    profile.cubicTo(40, 232, 70, 318, 120, 322);
    profile.lineTo(250, 326);
    profile.cubicTo(290, 328, 300, 300, 330, 296);
    profile.lineTo(380, 298);
    profile.cubicTo(410, 298, 420, 270, 450, 268);
    profile.lineTo(485, 268);
    profile.cubicTo(510, 268, 520, 232, 560, 232);
    // A copy closed back along the baseline gives a fillable area between the curve and the line;
    // the open original is stroked on its own.
    QPainterPath filled = profile;
    filled.lineTo(560, 232);
    filled.lineTo(0, 232);
    filled.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 221, 0, 16));
    p.drawPath(filled);
    p.setPen(QPen(QColor(255, 221, 0, 150), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(profile);
    p.setPen(QPen(QColor(255, 221, 0, 60), 1));
    p.drawLine(QPointF(0, 232), QPointF(560, 232));

    // The mark and the name.
    drawGlyph(p, Glyphs::appMark,
              GlyphPalette {QColor(48, 48, 48), yellow, QColor(255, 255, 255, 110)},
              QRectF(52, 74, 104, 104));
    // Each call registers the font file again and builds a fresh QFont at the design pixel size,
    // which the painter scale then enlarges.
    QFont title = fontFromFile(fonts.light, 46);
    p.setFont(title);
    p.setPen(QColor(250, 250, 250));
    // drawText with a point places the text baseline there, not its top.
    p.drawText(QPointF(180, 128), QStringLiteral("Vy LumiVane"));
    // A short yellow bar just under the title.
    p.fillRect(QRectF(183, 144, 48, 4), yellow);
    QFont subtitle = fontFromFile(fonts.regular, 15);
    p.setFont(subtitle);
    p.setPen(QColor(176, 176, 176));
    p.drawText(QPointF(183, 174), QStringLiteral("Dive logs and rebreather tools"));
    p.end();
    // Bitmaps carry no alpha channel; 24 bits per pixel is the plain form every reader takes.
    return image.convertToFormat(QImage::Format_RGB888);
}

// The result keeps its alpha and is saved as PNG.
QImage renderLogo(const Fonts &fonts)
{
    // Drawn at twice the 100 x 40 icon size of the tool bar's logo button.
    QImage image(200, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(yellow);
    // A yellow rounded square in the left part; the letters are centred on it.
    p.drawRoundedRect(QRectF(4, 12, 56, 56), 10, 10);
    QFont mark = fontFromFile(fonts.bold, 30);
    p.setFont(mark);
    p.setPen(darkGrey);
    p.drawText(QRectF(4, 12, 56, 54), Qt::AlignCenter, QStringLiteral("Vy"));
    QFont word = fontFromFile(fonts.semibold, 26);
    // The name stands on the dark tool bar.
    p.setPen(lightInk);
    // Spacing is set before the fitting loop so the measured width includes it.
    word.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    const QString name = QStringLiteral("CORVANE");
    // Starting at 26 px, the word shrinks 1 px at a time until it is at most 126 px wide or
    // reaches 10 px. At 10 px it is drawn even if still too wide.
    while (QFontMetricsF(word).horizontalAdvance(name) > 126 && word.pixelSize() > 10)
        word.setPixelSize(word.pixelSize() - 1);
    p.setFont(word);
    // Text box from x 70 to 198, vertically centred on the same band as the square.
    p.drawText(QRectF(70, 12, 128, 56), Qt::AlignLeft | Qt::AlignVCenter, name);
    p.end();
    return image;
}

// Writes a Windows icon file with one 32-bit entry per size. Each entry is a bottom-up BGRA
// bitmap followed by its 1-bit transparency mask, the form every icon reader understands.
bool writeIcon(const QString &path)
{
    // Image data of all entries, appended in order and written after the directory.
    QByteArray entries;
    QByteArray directory;
    QDataStream dir(&directory, QIODevice::WriteOnly);
    dir.setByteOrder(QDataStream::LittleEndian);
    constexpr int count = int(std::size(iconSizes));
    // Header: reserved 0, type 1 for an icon file, then the number of entries.
    dir << quint16(0) << quint16(1) << quint16(count);
    constexpr quint32 directoryEntrySize = 16;
    // The first image starts after the 6-byte header and every 16-byte entry: 6 + 16 × 7 = 118.
    quint32 offset = 6 + directoryEntrySize * count;

    for (int size : iconSizes) {
        const QImage image = renderAppMark(size);
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        // Mask rows are 1 bit per pixel, padded to 4 bytes: 16 px gives 4 bytes, 48 px gives 8.
        const int maskStride = ((size + 31) / 32) * 4;
        // For 16 px: 16 × 16 × 4 colour bytes plus 4 × 16 mask bytes is 1088.
        const quint32 imageBytes = quint32(size * size * 4 + maskStride * size);
        // A 40-byte bitmap info header. The height is doubled because it counts the colour rows
        // and the mask rows together.
        out << quint32(40) << qint32(size) << qint32(size * 2) << quint16(1) << quint16(32)
            << quint32(0) << quint32(imageBytes) << qint32(0) << qint32(0) << quint32(0)
            << quint32(0);
        // Rows go from the bottom scan line up, as bitmap data expects, with bytes in blue, green,
        // red, alpha order.
        for (int y = size - 1; y >= 0; --y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < size; ++x)
                out << quint8(qBlue(line[x])) << quint8(qGreen(line[x])) << quint8(qRed(line[x]))
                    << quint8(qAlpha(line[x]));
        }
        // A set bit marks a fully transparent pixel. Bit 0x80 is the leftmost pixel of each byte,
        // so x = 9 sets 0x40 of byte 1.
        for (int y = size - 1; y >= 0; --y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            QByteArray row(maskStride, '\0');
            for (int x = 0; x < size; ++x) {
                if (qAlpha(line[x]) == 0)
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            }
            out.writeRawData(row.constData(), row.size());
        }
        // A zero edge means 256.
        const quint8 edge = size >= 256 ? 0 : quint8(size);
        // Directory entry: width, height, no palette, reserved, one plane, 32 bits, the byte
        // length of the data and where it starts.
        dir << edge << edge << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << quint32(data.size()) << offset;
        // Each entry's data follows the previous one, so the offsets add up in the same order as
        // entries is built.
        offset += quint32(data.size());
        entries += data;
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit; an early return
    // leaves any old file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(directory) != directory.size() || file.write(entries) != entries.size())
        return false;
    return file.commit();
}

bool saveImage(const QImage &image, const QString &root, const QString &relative)
{
    const QString path = root + QLatin1Char('/') + relative;
    // Creates missing folders such as Images under the root; mkpath also succeeds when they
    // already exist.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // Qt is told the format explicitly, because it writes to a device, not a named file.
    const QByteArray format = relative.endsWith(QLatin1String(".bmp")) ? "BMP" : "PNG";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format.constData()))
        return false;
    return file.commit();
}

bool writeCollection(const QString &qrcPath, const QString &root, const QStringList &files)
{
    // Also written through QSaveFile, so a failed run never leaves a half-written collection.
    QSaveFile file(qrcPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    // The prefix "/" makes each listed file reachable at the root of the resource tree.
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    const QDir rootDir(root);
    // Paths are made relative to root. Fonts living outside root therefore get "../" steps, which
    // the resource compiler resolves from the collection file's folder.
    for (const QString &f : files)
        out << "    <file>" << rootDir.relativeFilePath(f) << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    out.flush();
    // Write errors only show once the stream is flushed, so the status is checked after flush()
    // and before commit.
    return out.status() == QTextStream::Ok && file.commit();
}

// Returns 1 so every caller can pass it straight out of main as the exit code.
int fail(const QString &what)
{
    std::fprintf(stderr, "vy_imagegen: %s\n", qPrintable(what));
    return 1;
}

} // namespace

// Writes every image first and the collection file last, so the collection is written only when
// all the files it lists have been written.
int main(int argc, char *argv[])
{
    // Must exist before any font is registered or any text is drawn.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption outputOption("output", "Resource root folder.", "dir");
    const QCommandLineOption fontsOption("fonts", "Folder of the embedded fonts.", "dir");
    const QCommandLineOption qrcOption("qrc", "Resource collection file to write.", "file");
    parser.addOptions({outputOption, fontsOption, qrcOption});
    // Handles --help by printing usage and exiting.
    parser.process(app);
    if (!parser.isSet(outputOption) || !parser.isSet(fontsOption) || !parser.isSet(qrcOption))
        return fail("--output, --fonts and --qrc are required");

    // Absolute paths make the stored file paths and relativeFilePath agree whatever the working
    // directory is.
    const QString root = QDir(parser.value(outputOption)).absolutePath();
    const QString fontDir = QDir(parser.value(fontsOption)).absolutePath();
    // Four of the font files, used only for the splash and logo text.
    const Fonts fonts {fontDir + "/OpenSans-Light.ttf", fontDir + "/OpenSans-Regular.ttf",
                       fontDir + "/OpenSans-Semibold.ttf", fontDir + "/OpenSans-Bold.ttf"};

    QStringList files;
    for (const IconRecipe &recipe : iconTable) {
        if (!saveImage(renderIcon(recipe), root, QString::fromLatin1(recipe.path)))
            return fail(QStringLiteral("cannot write %1").arg(recipe.path));
        // The same string saveImage built, so the collection names exactly the file that was
        // written.
        files << root + QLatin1Char('/') + QString::fromLatin1(recipe.path);
    }
    for (const SplashRecipe &recipe : splashTable) {
        if (!saveImage(renderSplash(recipe.scale, fonts), root, QString::fromLatin1(recipe.path)))
            return fail(QStringLiteral("cannot write %1").arg(recipe.path));
        files << root + QLatin1Char('/') + QString::fromLatin1(recipe.path);
    }
    if (!saveImage(renderLogo(fonts), root, QStringLiteral("Images/VyCorvaneLogo.png")))
        return fail(QStringLiteral("cannot write the logo"));
    files << root + QStringLiteral("/Images/VyCorvaneLogo.png");
    // The icon is named directly, not taken from a table.
    if (!writeIcon(root + QStringLiteral("/Vy-LV.ico")))
        return fail(QStringLiteral("cannot write Vy-LV.ico"));
    files << root + QStringLiteral("/Vy-LV.ico");

    // Sorted by name, so the font entries come out in the same order on every run.
    const QStringList fontFiles
        = QDir(fontDir).entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    // Any other number of .ttf files stops the run before the collection is written.
    if (fontFiles.size() != 11)
        return fail(
            QStringLiteral("expected 11 fonts in %1, found %2").arg(fontDir).arg(fontFiles.size()));
    for (const QString &f : fontFiles)
        files << fontDir + QLatin1Char('/') + f;

    // All file paths, fonts included, go into a single collection.
    if (!writeCollection(parser.value(qrcOption), root, files))
        return fail(QStringLiteral("cannot write %1").arg(parser.value(qrcOption)));
    return 0;
}
