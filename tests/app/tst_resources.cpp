// The compiled-in resources: every image the program names opens, nothing else is packed,
// disabled variants are grey, the splash bitmaps grow, and the embedded fonts resolve as the
// program's views ask for them.

#include "resources/vyresources.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QTest>

namespace {

// Every image path the program's code refers to.
const char *const namedImages[] = {
    ":/Vy-LV.ico",
    ":/Images/VyLumiVaneSplashSmall.bmp",
    ":/Images/VyLumiVaneSplashMedium.bmp",
    ":/Images/VyLumiVaneSplashLarge.bmp",
    ":/Images/VyCorvaneLogo.png",
    ":/Images/browse_toolbar.png",
    ":/Images/browse_toolbar_disabled.png",
    ":/Images/datatransfer.png",
    ":/Images/datatransfer_disabled.png",
    ":/Images/save.png",
    ":/Images/save_disabled.png",
    ":/Images/save_uddf.png",
    ":/Images/save_uddf_disabled.png",
    ":/Images/chart_options.png",
    ":/Images/chart_options_disabled.png",
    ":/Images/goto_previous.png",
    ":/Images/goto_previous_disabled.png",
    ":/Images/goto_next.png",
    ":/Images/goto_next_disabled.png",
    ":/Images/dirtree.png",
    ":/Images/dirtree_disabled.png",
    ":/Images/goto_first.png",
    ":/Images/goto_default.png",
    ":/Images/goto_last.png",
    ":/Images/downarrowsmall.png",
    ":/Images/uparrowsmall.png",
    ":/Images/upArrow.png",
    ":/Images/dropdownarrow.png",
    ":/Images/order_arrow_down.png",
    ":/Images/order_arrow_up.png",
    ":/Images/clocksync.png",
    ":/Images/clocksync_disabled.png",
    ":/Images/support.png",
    ":/Images/support_disabled.png",
    ":/Images/search.png",
    ":/Images/search_disabled.png",
    ":/Images/deviceinfoleft.png",
    ":/Images/downloadtodevice.png",
    ":/Images/downloadtodevice_disabled.png",
    ":/Images/uploadtodevice.png",
    ":/Images/uploadtodevice_disabled.png",
    ":/Images/downloadlargest.bmp",
    ":/Images/downloadlargest_disabled.bmp",
    ":/Images/uploadlargest.bmp",
    ":/Images/uploadlargest_disabled.bmp",
    ":/Images/browse.png",
    ":/Images/browse_disabled.png",
    ":/Images/downloadsmall.png",
    ":/Images/downloadsmall_disabled.png",
    ":/Images/uploadsmall.png",
    ":/Images/uploadsmall_disabled.png",
    ":/Images/supportconnect.png",
    ":/Images/sendmessage.png",
    ":/Images/save_theme.png",
    ":/Images/delete_theme.png",
    ":/Images/undo.png",
    ":/Images/redo.png",
};

// Paths the program names that the resources deliberately do not hold: the windows that use
// them show no icon or picture of their own.
const char *const absentPaths[] = {
    ":/Vy.ico",
    ":/Vy-T.ico",
};

// Turns the fixed table into QStrings. Four tests use it, so they all check the same list.
QStringList namedImageList()
{
    QStringList list;
    for (const char *path : namedImages)
        list << QString::fromLatin1(path);
    return list;
}

// Resources under these roots belong to Qt itself, not to the program.
bool isQtOwnResource(const QString &path)
{
    // Qt adds resources under these roots itself; skipping them keeps nothingElseIsPacked from
    // requiring the program to name them.
    return path.startsWith(QLatin1String(":/qt-project.org"))
        || path.startsWith(QLatin1String(":/qpdf"));
}

// The most colourful opaque pixel of an image, 0 (grey) to 255.
int maximumSaturation(const QImage &image)
{
    // Converting to ARGB32 makes pixel() carry alpha for every source format. A bitmap without
    // alpha reads as fully opaque, so all its pixels count.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor c = QColor::fromRgba(argb.pixel(x, y));
            // Only pixels more than half opaque count, so faint edge pixels do not decide the
            // result.
            if (c.alpha() > 128)
                most = std::max(most, c.hsvSaturation());
        }
    }
    return most;
}

// Returns the hex SHA-256 of the file's bytes, or an empty array if the file cannot be opened.
QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

} // namespace

class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namedImageOpens_data();
    void namedImageOpens();
    void absentPathsStayAbsent();
    void nothingElseIsPacked();
    void disabledVariantsAreGrey();
    void splashBitmapsGrow();
    void windowIconHasEverySize();
    void fontsAreThePackagedFiles_data();
    void fontsAreThePackagedFiles();
    void familiesResolve_data();
    void familiesResolve();
    void iconSheet();
};

void tst_Resources::initTestCase()
{
    const QString failures = ProgramLook::apply();
    // The failure text is shown after a prefix naming the fonts.
    QVERIFY2(failures.isEmpty(), qPrintable("fonts not registered: " + failures));
}

void tst_Resources::namedImageOpens_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &path : namedImageList())
        QTest::newRow(qPrintable(path)) << path;
}

void tst_Resources::namedImageOpens()
{
    QFETCH(QString, path);
    QImageReader reader(path);
    // format() is detected from the file's content, so comparing it with the suffix catches a file
    // whose extension does not match its data.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(path + ": " + reader.errorString()));
    // Every named image must be at least 14 px on each side.
    QVERIFY(image.width() >= 14 && image.height() >= 14);
    // The content matches the name: a ".bmp" is a bitmap without alpha, a ".png" a PNG.
    const QByteArray suffix = path.section(QLatin1Char('.'), -1).toLatin1();
    QCOMPARE(format, suffix);
    // A bitmap must carry no alpha channel.
    if (suffix == "bmp")
        QVERIFY(!image.hasAlphaChannel());
}

void tst_Resources::absentPathsStayAbsent()
{
    for (const char *path : absentPaths) {
        // Neither the file system view of the resources nor an icon built from the path may find
        // anything there.
        QVERIFY2(!QFile::exists(QString::fromLatin1(path)), path);
        QVERIFY2(QIcon(QString::fromLatin1(path)).availableSizes().isEmpty(), path);
    }
}

void tst_Resources::nothingElseIsPacked()
{
    const QStringList named = namedImageList();
    QStringList fonts;
    // Walks every file under the resource root, including subfolders.
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isQtOwnResource(path))
            continue;
        // Fonts are gathered by their name under the font folder. For example, fontFolder() plus
        // "X.ttf" gives "X.ttf", so the names compare with fontFiles().
        if (path.startsWith(VyResources::fontFolder()))
            fonts << path.mid(VyResources::fontFolder().size());
        else
            QVERIFY2(named.contains(path), qPrintable("not named by the program: " + path));
    }
    // Both lists are sorted so the walk order does not matter. Equality means no font is missing
    // and none is extra.
    fonts.sort();
    QStringList expected = VyResources::fontFiles();
    expected.sort();
    QCOMPARE(fonts, expected);
}

void tst_Resources::disabledVariantsAreGrey()
{
    // A pure grey has saturation 0; anti-aliased edges of grey on nothing stay grey too.
    constexpr int greyLimit = 12;
    // Normal images must contain at least one strongly coloured pixel, except those drawn for
    // yellow buttons.
    constexpr int houseYellowSaturation = 200;
    int pairs = 0;
    for (const QString &path : namedImageList()) {
        if (!path.contains(QLatin1String("_disabled")))
            continue;
        // A disabled image's partner is the same path without "_disabled"; for example,
        // save_disabled.png pairs with save.png.
        const QString normal = QString(path).remove(QLatin1String("_disabled"));
        const QImage disabledImage(path);
        const QImage normalImage(normal);
        QVERIFY2(!normalImage.isNull(), qPrintable(normal));
        // Both images must have the same size.
        QCOMPARE(disabledImage.size(), normalImage.size());
        QVERIFY2(maximumSaturation(disabledImage) <= greyLimit, qPrintable(path));
        // Images meant for yellow buttons are drawn in dark grey only.
        if (!QStringList {QStringLiteral("browse.png"), QStringLiteral("downloadsmall.png"),
                          QStringLiteral("uploadsmall.png"), QStringLiteral("downloadtodevice.png"),
                          QStringLiteral("uploadtodevice.png")}
                 .contains(normal.section(QLatin1Char('/'), -1)))
            QVERIFY2(maximumSaturation(normalImage) >= houseYellowSaturation, qPrintable(normal));
        ++pairs;
    }
    // The table has 18 "_disabled" entries, so adding or removing one changes the count this
    // expects.
    QCOMPARE(pairs, 18);
}

void tst_Resources::splashBitmapsGrow()
{
    const QSize small = QImage(QStringLiteral(":/Images/VyLumiVaneSplashSmall.bmp")).size();
    const QSize medium = QImage(QStringLiteral(":/Images/VyLumiVaneSplashMedium.bmp")).size();
    const QSize large = QImage(QStringLiteral(":/Images/VyLumiVaneSplashLarge.bmp")).size();
    // The chain must start from a non-empty image. A failed load of medium or large gives 0 x 0,
    // which fails the strict comparisons below.
    QVERIFY(!small.isEmpty());
    QVERIFY(small.width() < medium.width() && small.height() < medium.height());
    QVERIFY(medium.width() < large.width() && medium.height() < large.height());
}

void tst_Resources::windowIconHasEverySize()
{
    const QIcon icon(QStringLiteral(":/Vy-LV.ico"));
    const QList<QSize> sizes = icon.availableSizes();
    // Each size must be present in the icon.
    for (int edge : {16, 24, 32, 48, 256})
        QVERIFY2(sizes.contains(QSize(edge, edge)), qPrintable(QString::number(edge)));
    // Transparent corners, a solid centre.
    const QImage image = icon.pixmap(QSize(48, 48)).toImage();
    // At 48 px the corner pixel must be fully transparent and the centre pixel (24, 24) fully
    // opaque.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(24, 24)), 255);
}

void tst_Resources::fontsAreThePackagedFiles_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("package");
    const QString openSans = QStringLiteral("/usr/share/fonts/truetype/open-sans/");
    // OpenSans files are compared with the same name in the system open-sans folder. Every other
    // font file is compared with the one condensed file, so these system fonts must be installed.
    for (const QString &name : VyResources::fontFiles()) {
        const QString source = name.startsWith(QLatin1String("OpenSans"))
            ? openSans + name
            : QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/"
                             "RobotoCondensed-Medium.ttf");
        QTest::newRow(qPrintable(name)) << VyResources::fontFolder() + name << source;
    }
}

void tst_Resources::fontsAreThePackagedFiles()
{
    QFETCH(QString, resource);
    QFETCH(QString, package);
    // A resource that cannot be read yields an empty hash. That is refused first, so two
    // unreadable files cannot compare equal.
    const QByteArray packed = sha256(resource);
    QVERIFY2(!packed.isEmpty(), qPrintable(resource));
    QCOMPARE(packed, sha256(package));
}

void tst_Resources::familiesResolve_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("expectedFamily");
    QTest::addColumn<QString>("expectedStyle");
    QTest::newRow("application font")
        << "Open Sans Light" << int(QFont::Normal) << "Open Sans Light"
        << "Light";
    // The two condensed requests use different family names and must both resolve to the packaged
    // condensed family.
    QTest::newRow("condensed, theme previews")
        << "Franklin Gothic Medium Cond" << int(QFont::Normal) << VyResources::condensedFamily()
        << "Medium";
    QTest::newRow("condensed, handset replica") << "franklin-gothic-medium" << int(QFont::Normal)
                                                << VyResources::condensedFamily() << "Medium";
    // A bold request must still resolve to the Medium style.
    QTest::newRow("condensed, bold request") << "franklin-gothic-medium" << int(QFont::Bold)
                                             << VyResources::condensedFamily() << "Medium";
}

void tst_Resources::familiesResolve()
{
    QFETCH(QString, family);
    QFETCH(int, weight);
    QFETCH(QString, expectedFamily);
    QFETCH(QString, expectedStyle);
    QFont font(family, 10);
    font.setWeight(QFont::Weight(weight));
    // QFontInfo reports the font actually matched, not the one requested, so this checks how the
    // family is substituted.
    const QFontInfo info(font);
    QCOMPARE(info.family(), expectedFamily);
    // Checks that the style contains the expected word rather than equals it, so style names with
    // extra words still pass.
    QVERIFY2(info.styleName().contains(expectedStyle), qPrintable(info.styleName()));
}

// The background each image is shown on in the program: white button, yellow button, dark
// button, the grey of a disabled dark button, the dark tool bars, or the light window.
QColor sheetBackground(const QString &path)
{
    // The colour is chosen from the file name alone, and the order of the tests matters.
    // supportconnect.png gets yellow in the second test, before the "support" prefix below could
    // make it white.
    const QString name = path.section(QLatin1Char('/'), -1);
    const bool disabled = name.contains(QLatin1String("_disabled"));
    // Device transfer buttons get dark grey, or light grey when disabled.
    if (name.startsWith(QLatin1String("downloadtodevice"))
        || name.startsWith(QLatin1String("uploadtodevice")))
        return disabled ? QColor(199, 199, 199) : QColor(62, 62, 62);
    // "browse." keeps its dot so browse_toolbar.png falls through to the bar list below.
    if (name.startsWith(QLatin1String("browse."))
        || name.startsWith(QLatin1String("browse_disabled"))
        || name.startsWith(QLatin1String("downloadsmall"))
        || name.startsWith(QLatin1String("uploadsmall"))
        || name == QLatin1String("deviceinfoleft.png")
        || name == QLatin1String("supportconnect.png") || name == QLatin1String("sendmessage.png"))
        return disabled ? QColor(230, 230, 230) : QColor(255, 221, 0);
    // White for the clock, support and search buttons and the large bitmaps.
    if (name.startsWith(QLatin1String("clocksync")) || name.startsWith(QLatin1String("support"))
        || name.startsWith(QLatin1String("search")) || name.contains(QLatin1String("largest")))
        return Qt::white;
    // The tool bar and the session bar are dark grey.
    static const char *const barPictures[]
        = {"browse_toolbar", "datatransfer", "save.",   "save_disabled", "save_uddf",
           "chart_options",  "goto_",        "dirtree", "VyCorvaneLogo"};
    for (const char *prefix : barPictures) {
        if (name.startsWith(QLatin1String(prefix)))
            return QColor(62, 62, 62);
    }
    // Everything else sits on the light window: the .ico, the splash bitmaps, the arrows and the
    // theme, undo and redo images.
    return QColor(240, 240, 240);
}

// A sheet of every image on the background the program shows it on, at its own size and, for
// the small ones, twice as large, for people to judge.
void tst_Resources::iconSheet()
{
    const QStringList paths = namedImageList();
    constexpr int cell = 150;
    constexpr int columns = 8;
    // Rounds up, so 57 paths in 8 columns need 8 rows.
    const int rows = (int(paths.size()) + columns - 1) / columns;
    QImage sheet(columns * cell, rows * cell, QImage::Format_RGB32);
    // Filled dark so the 2 px gaps between cell boxes show as borders.
    sheet.fill(QColor(62, 62, 62));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setFont(QFont(QStringLiteral("Open Sans"), 7));
    for (int i = 0; i < paths.size(); ++i) {
        // Cells run left to right and then down. For example, i = 9 is column 1 of row 1, with its
        // box starting at (152, 152).
        const QRect box
            = QRect((i % columns) * cell, (i / columns) * cell, cell, cell).adjusted(2, 2, -2, -2);
        p.fillRect(box, sheetBackground(paths.at(i)));
        // The .ico is read through QIcon at 64 px; every other file is read as a single image.
        QImage image = paths.at(i).endsWith(QLatin1String(".ico"))
            ? QIcon(paths.at(i)).pixmap(QSize(64, 64)).toImage()
            : QImage(paths.at(i));
        // Larger images are shrunk to fit 138 x 110 px, which leaves room for the name at the
        // bottom.
        if (image.width() > cell - 12 || image.height() > cell - 40)
            image
                = image.scaled(cell - 12, cell - 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Tool-bar icons are drawn at twice their 26 px display size: show both.
        const bool doubleDrawn = image.size() == QSize(52, 52);
        const bool small = image.width() <= 52 && image.height() <= 52;
        const int top = box.top() + 8;
        if (small) {
            // A double-drawn icon is shown at 26 px beside its own 52 px image. Other small images
            // are shown at their own size beside a copy twice as large, scaled without smoothing
            // so the pixels stay sharp.
            const QImage shown = doubleDrawn
                ? image.scaled(26, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : image;
            const QImage large = doubleDrawn
                ? image
                : image.scaled(image.size() * 2, Qt::KeepAspectRatio, Qt::FastTransformation);
            // The smaller copy is centred vertically against the larger one.
            p.drawImage(box.left() + 10, top + (large.height() - shown.height()) / 2, shown);
            p.drawImage(box.right() - 10 - large.width(), top, large);
        } else {
            p.drawImage(box.center().x() - image.width() / 2, top, image);
        }
        const QColor bg = sheetBackground(paths.at(i));
        // The name is drawn light on dark backgrounds and dark on light ones, split at lightness
        // 128.
        p.setPen(bg.lightness() < 128 ? QColor(220, 220, 220) : QColor(97, 97, 97));
        p.drawText(box.adjusted(2, 0, -2, -4), Qt::AlignHCenter | Qt::AlignBottom,
                   paths.at(i).section(QLatin1Char('/'), -1));
    }
    p.end();
    // An empty return from save fails the test.
    QVERIFY(!WidgetPicture::save(sheet, QStringLiteral("icon-sheet")).isEmpty());
}

QTEST_MAIN(tst_Resources)
#include "tst_resources.moc"
