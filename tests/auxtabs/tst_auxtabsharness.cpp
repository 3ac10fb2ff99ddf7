/*
 * Runs the vy-auxtabs tool in its own process over generated logs and checks what it writes. For
 * each logging format, one test expects eight picture paths on standard output, each a large image
 * with varied colours. Another expects a missing log to end with exit code 1 and a message on
 * standard error.
 */
#include "controllerareafixture.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/hangbound.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace ControllerAreaFixture;

// vy-auxtabs over a generated log of each logging format: every tab is pictured, and no picture
// is blank.
class tst_AuxTabsHarness : public QObject
{
    Q_OBJECT

private:
    // The caller owns the returned process; each test wraps it in a unique_ptr.
    static QProcess *run(const QStringList &arguments)
    {
        auto *process = new QProcess;
        process->start(QStringLiteral(VY_AUXTABS_TOOL), arguments);
        // The wait is bounded by HangBound::ms(120000) and its result is not checked; the tests
        // read the exit status afterwards instead.
        process->waitForFinished(HangBound::ms(120000));
        return process;
    }

private slots:
    void picturesEveryTab_data()
    {
        QTest::addColumn<int>("format");
        for (int format = 1; format <= 3; ++format)
            QTest::addRow("format %d", format) << format;
    }

    void picturesEveryTab()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString log = dir.filePath(QStringLiteral("harness.ccl"));
        // Slots is 896. The C1 area's 44 records (two dives of 22) run from slot 870 and wrap
        // round to slots 0 to 17; the C2 area's records start at slot 10 and do not wrap.
        QVERIFY(logWithAreas(format, twoDivesArea(870, format), twoDivesArea(10, format))
                    .writeText(log));
        const QString folder = WidgetPicture::outputFolder();
        std::unique_ptr<QProcess> process(
            run({QStringLiteral("--screenshots"), folder, QStringLiteral("--prefix"),
                 QStringLiteral("format%1-").arg(format), log}));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QVERIFY2(process->exitCode() == 0, process->readAllStandardError().constData());
        // Each non-empty output line is taken as the path of one written picture.
        const QStringList written = QString::fromLocal8Bit(process->readAllStandardOutput())
                                        .split('\n', Qt::SkipEmptyParts);
        // The raw record view, the controller logging view and the six form tabs.
        QCOMPARE(written.size(), 8);
        for (const QString &path : written) {
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QVERIFY(image.width() >= 800 && image.height() >= 500);
            // Rows of text: many distinct colours, not an empty page.
            QSet<QRgb> colours;
            // Sampling every third pixel in each direction keeps the scan short while still
            // reaching text rows.
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3)
                    colours.insert(image.pixel(x, y));
            QVERIFY2(colours.size() > 8, qPrintable(path));
        }
    }

    void refusesABadLog()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        std::unique_ptr<QProcess> process(
            run({QStringLiteral("--screenshots"), dir.path(), dir.filePath("missing.ccl")}));
        QCOMPARE(process->exitCode(), 1);
        QVERIFY(process->readAllStandardError().contains("cannot load"));
    }
};

QTEST_GUILESS_MAIN(tst_AuxTabsHarness)
#include "tst_auxtabsharness.moc"
