// The Remote Support dialog's yellow buttons as a user first sees them: opening the dialog writes
// no warning about a picture it cannot load, and CONNECT (disabled, as it opens, and enabled) and
// SEND show a picture in their left padding that stands out from the button. A picture of the
// dialog is saved. No server takes part and no port is bound: the address lookup goes to a closed
// loopback port, so it fails at once and nothing leaves the machine.

#include "session/connectdialog.h"
#include "tests/session/remotesupportrig.h"
#include "tests/support/guitest/legibility.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"

using namespace SupportRig;

namespace {

// The button's left padding, where its style sheet places the picture.
constexpr int PictureWidth = 45;
// What one must make out of a picture: the guidelines' minimum for the parts of a graphic.
constexpr double MinimumContrast = 3.0;

// The part of `button`'s left padding that stands out from the button's own colour.
QRect pictureShape(QPushButton *button)
{
    const QImage image = button->grab().toImage();
    const QColor background = Legibility::dominantColour(image, image.rect());
    const QRect padding(0, 0, PictureWidth, image.height());
    QRect shape;
    for (int y = padding.top(); y <= padding.bottom(); ++y) {
        for (int x = padding.left(); x <= padding.right(); ++x) {
            if (Legibility::contrastRatio(QColor::fromRgb(image.pixel(x, y)), background)
                >= MinimumContrast)
                shape |= QRect(x, y, 1, 1);
        }
    }
    return shape;
}

} // namespace

class tst_RemoteSupportIcons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SessionRig::prepareApplication();
        QCOMPARE(ProgramLook::apply(), QString());
        // The look the connection dialog gives every window of the session.
        qApp->setStyleSheet(ConnectDialog::applicationStyleSheet());
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(RemoteSupportEndpoints::setLoopbackOverride(
            QUrl(QStringLiteral("http://127.0.0.1:1/")), QStringLiteral("127.0.0.3")));
    }
    void init() { QSettings().clear(); }

    void openingLogsNoMissingPicture()
    {
        DebugLines lines;
        {
            RemoteSupportDialog dialog;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Every button painted in each state it shows while the dialog is open.
            dialog.grab();
            QTRY_VERIFY_WITH_TIMEOUT(lines.contains(QStringLiteral("No IP Address available")),
                                     10000);
            widget(&dialog, "connectBtn")->setEnabled(true);
            dialog.grab();
        }
        // The collector saw the dialog's own lines.
        QVERIFY(lines.contains(QStringLiteral("Remote Support session started")));
        QStringList warnings;
        for (const QString &line : lines.lines()) {
            if (line.contains(QLatin1String("pixmap"), Qt::CaseInsensitive)
                || line.contains(QLatin1String(":/Images/")))
                warnings << line;
        }
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void buttonShowsItsPicture_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("CONNECT as the dialog opens") << "connectBtn" << false;
        QTest::newRow("CONNECT") << "connectBtn" << true;
        QTest::newRow("SEND") << "sendBtn" << true;
    }
    void buttonShowsItsPicture()
    {
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        RemoteSupportDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *pushButton = widget(&dialog, button.toLatin1().constData());
        pushButton->setEnabled(enabled);
        const QRect shape = pictureShape(pushButton);
        // A picture drawn into 24 pixels, not a stray line or nothing at all.
        QVERIFY2(shape.width() >= 12 && shape.height() >= 12,
                 qPrintable(QStringLiteral("%1 x %2").arg(shape.width()).arg(shape.height())));
        // It keeps clear of the text and of the button's edges.
        QVERIFY(shape.left() > 0 && shape.right() < PictureWidth - 1);
        QVERIFY(shape.top() > 0 && shape.bottom() < pushButton->height() - 1);
    }

    // Pictures of the dialog as it opens and once CONNECT may be pressed, for people to compare
    // with the program's other yellow buttons.
    void picture()
    {
        RemoteSupportDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        widget<QLineEdit>(&dialog, "userIDEdit")->setText(QStringLiteral("Diver 42"));
        QVERIFY(!WidgetPicture::save(&dialog, QStringLiteral("remote-support-opening")).isEmpty());
        widget(&dialog, "connectBtn")->setEnabled(true);
        QVERIFY(!WidgetPicture::save(&dialog, QStringLiteral("remote-support-buttons")).isEmpty());
    }
};

QTEST_MAIN(tst_RemoteSupportIcons)
#include "tst_remotesupporticons.moc"
