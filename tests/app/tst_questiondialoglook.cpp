// The question and message dialogs as a user sees them over the main window, whose own style
// sheet paints every widget below it light grey: each label and button reads against what it is
// drawn on, each text has room to show whole (a long file name wraps instead of running off the
// dialog), and the dialog stays on the screen. A picture of each, over the window, is saved.

#include "app/mainwindow.h"
#include "app/windowquestions.h"
#include "tests/support/guitest/legibility.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"
#include "widgets/cancelnextconnect.h"
#include "widgets/yesconfirmation.h"
#include "widgets/yesno.h"
#include "widgets/yesnocancel.h"
#include "widgets/yesyestoallnonotoall.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTextLayout>

#include <memory>

namespace {

// The guidelines' minimum for large text and pictures. The program's grey labels on its dark
// panels measure 3.9, its white labels 11; light grey on the window's light grey measures 1.1.
constexpr double MinimumContrast = 3.0;

const QString overwriteName = QStringLiteral("0123456_2026-05-14_0932.uddf");
// A name longer than any line may be, with nowhere to break it but between its letters.
const QString longName = QStringLiteral("Vy_Handset_12C345678901_Serial_Dive_Number_0042_"
                                        "Recorded_On_2026-05-14_At_09-32-17_Downloaded_"
                                        "Twice_For_Safe_Keeping_Copy.uddf");

// The text a label shows at its width with no part of it cut off: the height its lines take
// when they wrap at word boundaries, or anywhere inside a word that is wider than the label.
int neededHeight(const QLabel *label)
{
    const QRect area = label->contentsRect();
    qreal height = 0;
    const qreal lineSpacing = QFontMetricsF(label->font()).lineSpacing();
    for (const QString &paragraph : label->text().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        int lines = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(area.width());
            ++lines;
        }
        layout.endLayout();
        height += std::max(1, lines) * lineSpacing;
    }
    return int(std::ceil(height));
}

// The widest line of a label's text in the font it is drawn in.
int widestLine(const QLabel *label)
{
    const QFontMetricsF metrics(label->font());
    qreal widest = 0;
    for (const QString &line : label->text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return int(std::ceil(widest));
}

// The widest word of a label's text: a label narrower than it cuts it off unless it wraps it.
int widestWord(const QLabel *label)
{
    const QFontMetricsF metrics(label->font());
    qreal widest = 0;
    for (const QString &word : label->text().split(QRegularExpression(QStringLiteral("\\s+"))))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return int(std::ceil(widest));
}

// What a person would find wrong with the open dialog; empty when nothing.
QStringList problemsOf(QWidget *dialog)
{
    QStringList problems;
    const QImage picture = dialog->grab().toImage();
    const QRect dialogRect = dialog->rect();

    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QString name = label->objectName();
        const QRect area(label->mapTo(dialog, QPoint(0, 0)), label->size());
        const QColor background = Legibility::dominantColour(picture, area);
        const QColor text = label->palette().color(label->foregroundRole());
        const double contrast = Legibility::contrastRatio(text, background);
        if (contrast < MinimumContrast)
            problems << QStringLiteral("label %1: text %2 on %3, contrast %4")
                            .arg(name, text.name(), background.name())
                            .arg(contrast, 0, 'f', 2);
        if (Legibility::pixelsContrasting(picture, area, background, 1.5) == 0)
            problems << QStringLiteral("label %1: no text drawn").arg(name);
        if (!dialogRect.contains(area))
            problems << QStringLiteral("label %1 reaches outside the dialog").arg(name);
        const bool wraps = label->wordWrap() || label->hasHeightForWidth();
        if (!wraps && widestLine(label) > label->contentsRect().width())
            problems << QStringLiteral("label %1: text %2 px wide in %3 px")
                            .arg(name)
                            .arg(widestLine(label))
                            .arg(label->contentsRect().width());
        if (widestWord(label) > label->contentsRect().width() && !label->hasHeightForWidth())
            problems << QStringLiteral("label %1: a word %2 px wide in %3 px")
                            .arg(name)
                            .arg(widestWord(label))
                            .arg(label->contentsRect().width());
        if (wraps && neededHeight(label) > label->contentsRect().height())
            problems << QStringLiteral("label %1: text %2 px high in %3 px")
                            .arg(name)
                            .arg(neededHeight(label))
                            .arg(label->contentsRect().height());
    }
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (!button->isVisible())
            continue;
        const QRect area(button->mapTo(dialog, QPoint(0, 0)), button->size());
        const QColor background = Legibility::dominantColour(picture, area);
        const QColor text = button->palette().color(
            button->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        const double contrast = Legibility::contrastRatio(text, background);
        if (contrast < MinimumContrast)
            problems << QStringLiteral("button %1: text %2 on %3, contrast %4")
                            .arg(button->objectName(), text.name(), background.name())
                            .arg(contrast, 0, 'f', 2);
        if (!dialogRect.contains(area))
            problems
                << QStringLiteral("button %1 reaches outside the dialog").arg(button->objectName());
    }
    // Where it opens is the window system's choice; that it can be seen whole is the dialog's.
    const QSize screen = dialog->screen()->availableGeometry().size();
    const QSize frame = dialog->frameGeometry().size();
    if (frame.width() > screen.width() || frame.height() > screen.height())
        problems << QStringLiteral("dialog %1 x %2 is larger than the screen's %3 x %4")
                        .arg(frame.width())
                        .arg(frame.height())
                        .arg(screen.width())
                        .arg(screen.height());
    return problems;
}

// The window with the dialog over it, where the dialog opened.
QImage overWindow(QWidget *window, QWidget *dialog)
{
    QImage picture = window->grab().toImage();
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
    const QPoint at = window->mapFromGlobal(dialog->mapToGlobal(QPoint(0, 0)));
    painter.drawImage(at, dialog->grab().toImage());
    return picture;
}

} // namespace

class tst_QuestionDialogLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsOverTheWindow_data();
    void readsOverTheWindow();

private:
    std::unique_ptr<MainWindow> m_window;
};

void tst_QuestionDialogLook::initTestCase()
{
    QSettings().clear();
    const QString failures = ProgramLook::apply();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    m_window = std::make_unique<MainWindow>();
    m_window->resize(1000, 650);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_QuestionDialogLook::readsOverTheWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("answer");
    QTest::newRow("message") << "ok"
                             << "UDDF file saved ok"
                             << "okBtn";
    QTest::newRow("overwrite question") << "overwrite" << overwriteName << "noBtn";
    QTest::newRow("overwrite question, long name") << "overwrite" << longName << "noBtn";
    QTest::newRow("yes/no") << "YesNo"
                            << "The PC and Rebreather clocks differ\n\nDo you wish to "
                               "synchronise them now?"
                            << "noBtn";
    QTest::newRow("yes/no/cancel") << "YesNoCancel"
                                   << "The dive information has been changed\n\nDo you wish to "
                                      "save the data?"
                                   << "cancelBtn";
    QTest::newRow("four buttons")
        << "YesYesToAllNoNoToAll"
        << QStringLiteral("File %1 exists, Do you wish to overwrite it?").arg(longName)
        << "noToAllBtn";
    QTest::newRow("confirmation") << "YesConfirmation" << QString() << "cancelBtn";
    QTest::newRow("device found") << "CancelNextConnect"
                                  << "Vy Handset - Serial Number 12C345678901 on "
                                     "/tmp/vy-sim/simulated-rebreather"
                                  << "cancelBtn";
}

void tst_QuestionDialogLook::readsOverTheWindow()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, answer);
    MainWindow *window = m_window.get();

    QStringList problems;
    QImage picture;
    ModalResponder responder;
    responder.run([&](QWidget *dialog) {
        problems = problemsOf(dialog);
        picture = overWindow(window, dialog);
    });
    responder.clickButton(answer);

    if (kind == QLatin1String("ok")) {
        WindowQuestions::tell(window, text);
    } else if (kind == QLatin1String("overwrite")) {
        QVERIFY(!WindowQuestions::confirmOverwrite(window, text));
    } else {
        // Every other kind as a window asks it, with the window as its parent.
        std::unique_ptr<QDialog> dialog;
        if (kind == QLatin1String("YesNo")) {
            auto *d = new YesNo(window);
            d->setQuestion(text);
            dialog.reset(d);
        } else if (kind == QLatin1String("YesNoCancel")) {
            auto *d = new YesNoCancel(window);
            d->setQuestion(text);
            dialog.reset(d);
        } else if (kind == QLatin1String("YesYesToAllNoNoToAll")) {
            auto *d = new YesYesToAllNoNoToAll(window);
            d->setQuestion(text);
            dialog.reset(d);
        } else if (kind == QLatin1String("YesConfirmation")) {
            dialog = std::make_unique<YesConfirmation>(window);
        } else {
            auto *d = new CancelNextConnect(window);
            d->setDeviceDetails(text);
            dialog.reset(d);
        }
        dialog->setModal(true);
        dialog->exec();
    }
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    QVERIFY(!picture.isNull());
    WidgetPicture::save(picture, QString::fromLatin1(QTest::currentDataTag()).replace('/', '-'));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n   "))));
}

QTEST_MAIN(tst_QuestionDialogLook)
#include "tst_questiondialoglook.moc"
