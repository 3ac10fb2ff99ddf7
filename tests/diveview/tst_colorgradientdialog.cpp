// The background gradient dialog: the preview and swatch style sheets, each accepted colour
// reported once with both colours, and nothing reported on a cancelled chooser or on closing.

#include "widgets/clickablelabel.h"
#include "diveview/colorgradientdialog.h"
#include "tests/support/guitest/modalresponder.h"
#include "ui_colorgradientdialog.h"

#include <QColorDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

class tst_ColorGradientDialog : public QObject
{
    Q_OBJECT

private slots:
    // Clearing the default QSettings before each test keeps values stored by an earlier test or
    // run out of this one.
    void init() { QSettings().clear(); }
    void styleSheets();
    void chooseColour_data();
    void chooseColour();
    void closingEmitsNothing_data();
    void closingEmitsNothing();
};

void tst_ColorGradientDialog::styleSheets()
{
    ColorGradientDialog dialog;
    dialog.setColors(QColor(150, 215, 255), QColor(0, 120, 205));
    // In hex the two colours are #96d7ff (150, 215, 255) and #0078cd (0, 120, 205). The preview
    // runs top to bottom, from y1 0 to y2 1, with the shallow colour at stop 0 and the deep colour
    // at stop 1.
    QCOMPARE(dialog.ui->colorSample->styleSheet(),
             QStringLiteral("QLabel {background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: "
                            "1, stop: 0 #96d7ff, stop: 1 #0078cd);}"));
    QCOMPARE(dialog.ui->shallowColor->styleSheet(),
             QStringLiteral("QLabel {background-color: #96d7ff;}"));
    QCOMPARE(dialog.ui->deepColor->styleSheet(),
             QStringLiteral("QLabel {background-color: #0078cd;}"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Gradient Colors"));
}

void tst_ColorGradientDialog::chooseColour_data()
{
    QTest::addColumn<bool>("deep"); // which swatch is clicked
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("change"); // a new colour is picked in the chooser
    QTest::newRow("deep, new colour") << true << "OK" << true;
    QTest::newRow("shallow, new colour") << false << "OK" << true;
    // Here the chooser is accepted without picking anything, and one report is still expected,
    // carrying the swatch's old colour.
    QTest::newRow("deep, unchanged but accepted") << true << "OK" << false;
    QTest::newRow("deep, cancelled") << true << "Cancel" << true;
}

void tst_ColorGradientDialog::chooseColour()
{
    QFETCH(bool, deep);
    QFETCH(QString, button);
    QFETCH(bool, change);
    const QColor shallowColour(150, 215, 255);
    const QColor deepColour(0, 120, 205);
    const QColor picked(12, 34, 56);
    ColorGradientDialog dialog;
    dialog.setColors(shallowColour, deepColour);
    QSignalSpy colours(&dialog, &ColorGradientDialog::newColors);
    ModalResponder responder;
    // The responder's steps are set before the swatch is clicked, since that click is what opens
    // the chooser. The callback receives the widget shown, and the named button is clicked after
    // it.
    responder
        .run([&](QWidget *shown) {
            auto *chooser = qobject_cast<QColorDialog *>(shown);
            QVERIFY(chooser);
            // The chooser starts on the clicked swatch's colour, so the unchanged row reports that
            // same colour back.
            QCOMPARE(chooser->currentColor(), deep ? deepColour : shallowColour);
            if (change)
                chooser->setCurrentColor(picked);
        })
        .clickButton(button);
    // The label's clicked signal is emitted directly instead of simulating a mouse press.
    emit(deep ? dialog.ui->deepColor : dialog.ui->shallowColor)->clicked();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    if (button == QLatin1String("Cancel")) {
        QCOMPARE(colours.count(), 0);
        return;
    }
    QCOMPARE(colours.count(), 1);
    const QColor newColour = change ? picked : (deep ? deepColour : shallowColour);
    // The signal carries shallow then deep, and only the clicked side is replaced: for the deep
    // row with a new colour the arguments are (150, 215, 255) and (12, 34, 56).
    QCOMPARE(colours.first().at(0).value<QColor>(), deep ? shallowColour : newColour);
    QCOMPARE(colours.first().at(1).value<QColor>(), deep ? newColour : deepColour);
    // The swatch's style sheet then names the new colour, #0c2238 for the picked (12, 34, 56).
    QVERIFY((deep ? dialog.ui->deepColor : dialog.ui->shallowColor)
                ->styleSheet()
                .contains(newColour.name()));
}

void tst_ColorGradientDialog::closingEmitsNothing_data()
{
    QTest::addColumn<bool>("escape");
    // The CLOSE row clicks the button whose object name is closeBtn; the Escape row presses the
    // key instead.
    QTest::newRow("CLOSE") << false;
    QTest::newRow("Escape") << true;
}

void tst_ColorGradientDialog::closingEmitsNothing()
{
    QFETCH(bool, escape);
    ColorGradientDialog dialog;
    dialog.setColors(Qt::white, Qt::black);
    QSignalSpy colours(&dialog, &ColorGradientDialog::newColors);
    ModalResponder responder;
    if (escape)
        responder.pressKey(Qt::Key_Escape);
    else
        responder.clickButton(QStringLiteral("closeBtn"));
    // exec returns once the responder has closed the dialog, and allStepsDone confirms its step
    // ran, so the signal count is checked after a real close.
    dialog.exec();
    QVERIFY(responder.allStepsDone());
    QCOMPARE(colours.count(), 0);
}

QTEST_MAIN(tst_ColorGradientDialog)
#include "tst_colorgradientdialog.moc"
