// The About box: its text, its link to the maker's home page and the ways it closes.

#include "widgets/about.h"
#include "widgets/makerinfo.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/urlcatcher.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

// Qt Test runs the private slots in declaration order: initTestCase once before the rest, and
// closes once for each row that closes_data adds.
class tst_About : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void text();
    void look();
    void linkOpensHomePageAndStaysOpen();
    void closes_data();
    void closes();
};

void tst_About::initTestCase()
{
    // ProgramLook::apply returns its failures as text, empty when none; the text becomes the
    // failure message.
    const QString failures = ProgramLook::apply();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void tst_About::text()
{
    About about;
    const auto *label = about.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    // A text that ends in a newline splits into one last empty piece, which the count below
    // includes; lines.value gives an empty string past the end instead of failing.
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Vy LumiVane Version 2.0.6.1"));
    // The contact block begins after one empty line, one line each, each ending in a newline.
    QCOMPARE(lines.value(1), QString());
    QCOMPARE(lines.value(2), QString::fromUtf8(MakerInfo::contactLines[0]));
    QVERIFY(label->text().endsWith(QLatin1Char('\n')));
    // The version line, the empty line, each contact line and the empty piece after the final
    // newline: with three contact lines, 2 + 3 + 1 = 6.
    QCOMPARE(lines.size(), 2 + int(std::size(MakerInfo::contactLines)) + 1);
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
}

void tst_About::look()
{
    About about;
    QVERIFY(about.windowFlags().testFlag(Qt::Dialog));
    QVERIFY(about.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
    const auto *closeBtn = about.findChild<QPushButton *>(QStringLiteral("closeBtn"));
    QVERIFY(closeBtn);
    QCOMPARE(closeBtn->text(), QStringLiteral("&CLOSE"));
    QCOMPARE(closeBtn->property("BtnWhiteNoIcon").toBool(), true);
    QVERIFY(about.styleSheet().startsWith(
        QStringLiteral("QDialog {background-color: rgb(62, 62, 62)}")));
    const auto *link = about.findChild<QLabel *>(QStringLiteral("homePageLink"));
    QCOMPARE(link->textFormat(), Qt::RichText);
    QVERIFY(link->openExternalLinks());
    QCOMPARE(link->textInteractionFlags(),
             Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                 | Qt::LinksAccessibleByKeyboard);
    QVERIFY(link->text().contains(QLatin1String(MakerInfo::homePageText)));
}

void tst_About::linkOpensHomePageAndStaysOpen()
{
    // The catcher exists before the dialog, so it can hold the address the click opens, which is
    // compared once exec returns.
    UrlCatcher catcher;
    About about;
    about.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    bool openAfterClick = false;
    ModalResponder responder;
    // The steps are queued before exec, because exec blocks until the dialog closes; they then run
    // against the shown dialog in order.
    responder.savePicture(QStringLiteral("About"))
        .run([&](QWidget *dialog) {
            auto *link = dialog->findChild<QLabel *>(QStringLiteral("homePageLink"));
            const int textWidth
                = link->fontMetrics().horizontalAdvance(QLatin1String(MakerInfo::homePageText));
            // Half the text's width from the left edge, at mid-height, lands on the link text
            // itself: text 120 px wide in a label 30 px high gives (60, 15).
            const QPoint onText(textWidth / 2, link->height() / 2);
            QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, onText);
            // Recorded rather than checked here, since a failing QVERIFY would only return from
            // the lambda.
            openAfterClick = dialog->isVisible();
        })
        .clickButton(QStringLiteral("closeBtn"));
    about.setModal(true);
    QCOMPARE(about.exec(), int(QDialog::Accepted));
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(openAfterClick);
    QCOMPARE(catcher.urls(), QList<QUrl> {QUrl(QString::fromLatin1(MakerInfo::homePage))});
}

void tst_About::closes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("ending");
    // Each row names a button, or the keyword Escape or close, with the result exec must give: the
    // button accepts, the other two reject.
    QTest::newRow("CLOSE") << "closeBtn" << int(QDialog::Accepted);
    QTest::newRow("Escape") << "Escape" << int(QDialog::Rejected);
    QTest::newRow("close control") << "close" << int(QDialog::Rejected);
}

void tst_About::closes()
{
    QFETCH(QString, how);
    QFETCH(int, ending);
    About about;
    ModalResponder responder;
    // Any other value is taken as the object name of a button to click.
    if (how == QLatin1String("Escape"))
        responder.pressKey(Qt::Key_Escape);
    else if (how == QLatin1String("close"))
        responder.closeWindow();
    else
        responder.clickButton(how);
    about.setModal(true);
    QCOMPARE(about.exec(), ending);
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    // Hidden after exec, whichever way the dialog closed.
    QVERIFY(!about.isVisible());
}

// The class is declared in this source file with Q_OBJECT, so its moc output is included here.
QTEST_MAIN(tst_About)
#include "tst_about.moc"
