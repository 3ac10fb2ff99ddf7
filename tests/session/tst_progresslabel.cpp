// The text over the progress bars of the download and upload dialogs as a person sees it in a
// picture of the dialog, dressed as the program dresses itself: every text reads clearly over
// whichever part of the bar it lies on, the completion texts above all; the bar keeps its colours
// and the texts their words; nothing is cut off.

#include "session/connectdialog.h"
#include "session/downloadv1dialog.h"
#include "session/downloadv2dialog.h"
#include "session/transferprogress.h"
#include "session/uploaddialog.h"
#include "tests/session/transferdialogrig.h"

#include "tests/support/guitest/legibility.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// The guidelines' minimum contrast for body text.
constexpr double MinimumContrast = 4.5;
// The bar as the application style sheet draws it: a black bar with a black border of 3 px,
// filled in blue.
const QColor BarBlue(0, 180, 255);
const QColor BarBlack(Qt::black);
constexpr int BarBorder = 3;

// The text over one of the bar's two colours.
struct TextOverBar
{
    QColor under;
    // The colour its strokes reach: the pixels beyond which only a twentieth of the text's lie
    // in contrast with the bar (the rest are the blended edges of the strokes).
    QColor strokes;
    double contrast = 1;
    int pixels = 0;
};

// The bar drawn with its label and without: the pixels that differ are the text's, told apart by
// the bar's colour beneath them.
QList<TextOverBar> textOverBar(QProgressBar *bar, QRect *textBounds, QImage *picture)
{
    QLabel *label = TransferProgress::label(bar);
    *picture = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    label->hide();
    const QImage without = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    label->show();
    QHash<QRgb, QList<QRgb>> textByBackground;
    *textBounds = QRect();
    for (int y = 0; y < picture->height(); ++y) {
        for (int x = 0; x < picture->width(); ++x) {
            const QRgb drawn = picture->pixel(x, y);
            const QRgb under = without.pixel(x, y);
            if (drawn == under)
                continue;
            textByBackground[under] << drawn;
            *textBounds |= QRect(x, y, 1, 1);
        }
    }
    QList<TextOverBar> parts;
    for (auto it = textByBackground.cbegin(); it != textByBackground.cend(); ++it) {
        TextOverBar part;
        part.under = QColor::fromRgb(it.key());
        QList<QRgb> pixels = it.value();
        const auto contrast
            = [&part](QRgb p) { return Legibility::contrastRatio(QColor::fromRgb(p), part.under); };
        std::sort(pixels.begin(), pixels.end(),
                  [&](QRgb a, QRgb b) { return contrast(a) < contrast(b); });
        part.pixels = int(pixels.size());
        part.strokes = QColor::fromRgb(pixels.at(pixels.size() * 95 / 100));
        part.contrast = contrast(part.strokes.rgb());
        parts << part;
    }
    return parts;
}

} // namespace

using namespace TransferDialogRig;

class tst_ProgressLabel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        QCOMPARE(ProgramLook::apply(), QString());
        // The bar's colours come from the application style sheet the connection dialog sets.
        qApp->setStyleSheet(ConnectDialog::applicationStyleSheet());
        QVERIFY(m_dir.isValid());
        QSettings().clear();
        QSettings().setValue(QStringLiteral("Settings/Download Directory"),
                             m_dir.filePath(QStringLiteral("logs")));
    }

    void readsOverTheBar_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("estimate"); // -1: none sent
        QTest::addColumn<double>("fraction"); // -1: no progress sent
        QTest::addColumn<QString>("text");
        QTest::newRow("log book read") << int(V2) << -1 << 1.0 << "Log Book Read Completed";
        QTest::newRow("memory downloaded") << int(V1) << 3725 << 1.0 << "Download Completed";
        QTest::newRow("uploaded") << int(Upload) << 90 << 1.0 << "Completed";
        QTest::newRow("time left, across the edge")
            << int(Upload) << 90 << 0.5 << "Remaining Time 0:45";
        QTest::newRow("time left, nearly done") << int(V2) << 600 << 0.85 << "Remaining Time 1:30";
        QTest::newRow("estimate, nothing done") << int(V1) << 75 << -1.0 << "Estimated Time 1:15";
    }
    void readsOverTheBar()
    {
        QFETCH(int, kind);
        QFETCH(int, estimate);
        QFETCH(double, fraction);
        QFETCH(QString, text);
        auto dialog = makeDialog(Kind(kind));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        if (estimate >= 0)
            sendEstimate(dialog.get(), Kind(kind), estimate);
        if (fraction >= 0)
            sendProgress(dialog.get(), Kind(kind), fraction);
        auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("progressBar"));
        QCOMPARE(TransferProgress::label(bar)->text(), text);

        QRect bounds;
        QImage picture;
        const QList<TextOverBar> parts = textOverBar(bar, &bounds, &picture);
        WidgetPicture::save(picture, QString::fromLatin1(QTest::currentDataTag()));
        QStringList seen;
        int pixels = 0;
        for (const TextOverBar &part : parts) {
            pixels += part.pixels;
            seen << QStringLiteral("%1 on %2, %3:1, %4 px")
                        .arg(part.strokes.name(), part.under.name())
                        .arg(part.contrast, 0, 'f', 2)
                        .arg(part.pixels);
        }
        const QByteArray facts = seen.join(QStringLiteral("; ")).toLatin1();
        QVERIFY2(pixels >= 50, facts.constData());
        for (const TextOverBar &part : parts) {
            // Only the bar's own two colours lie beneath the text.
            QVERIFY2(part.under == BarBlue || part.under == BarBlack, facts.constData());
            // A sliver of a stroke past the edge of the filled part is too small to read.
            if (part.pixels >= 20)
                QVERIFY2(part.contrast >= MinimumContrast, facts.constData());
        }
        // Over the full bar the text lies on the blue alone.
        if (fraction == 1.0) {
            QCOMPARE(parts.size(), 1);
            QCOMPARE(parts.first().under, BarBlue);
        }
        // The whole text lies inside the bar's border.
        const QRect inside = bar->rect().adjusted(BarBorder, BarBorder, -BarBorder, -BarBorder);
        QVERIFY2(inside.contains(bounds),
                 qPrintable(QStringLiteral("text over %1,%2 %3 x %4 in a bar of %5 x %6")
                                .arg(bounds.x())
                                .arg(bounds.y())
                                .arg(bounds.width())
                                .arg(bounds.height())
                                .arg(bar->width())
                                .arg(bar->height())));
        const QFontMetrics metrics(TransferProgress::label(bar)->font());
        QVERIFY(metrics.horizontalAdvance(text) < inside.width());
    }

    // The split between the two text colours follows the filled part as it grows, also while
    // the text stays the same (no estimate: an empty text until the end).
    void followsTheFilledPart()
    {
        UploadDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"));
        QLabel *label = TransferProgress::label(bar);
        dialog.UploadTimeEstimate(90);
        for (const double fraction : {0.3, 0.45, 0.55, 0.7}) {
            dialog.UploadFileProgress(fraction);
            // The picture is taken as the screen would show it after the value's repaint.
            QCoreApplication::processEvents();
            QRect bounds;
            QImage picture;
            for (const TextOverBar &part : textOverBar(bar, &bounds, &picture)) {
                if (part.pixels >= 20)
                    QVERIFY2(part.contrast >= MinimumContrast,
                             qPrintable(QStringLiteral("at %1: %2 on %3, %4:1")
                                            .arg(fraction)
                                            .arg(part.strokes.name(), part.under.name())
                                            .arg(part.contrast)));
            }
        }
        QVERIFY(label->text().startsWith(QStringLiteral("Remaining Time")));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(tst_ProgressLabel)
#include "tst_progresslabel.moc"
