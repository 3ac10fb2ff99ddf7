// The tool bar's pictures as a user sees them on the dark tool bar: every button's icon, in each
// state it can take, shows its whole shape against the bar (not only its yellow parts), and the
// maker's logo shows its name. Pictures of the tool bar without and with a log are saved.

#include "app/mainwindow.h"
#include "tests/support/guitest/legibility.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QGroupBox>
#include <QLayout>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// What one must make out of a picture: the guidelines' minimum for the parts of a graphic.
constexpr double MinimumContrast = 3.0;
// A shape reads when what stands out from the bar spans nearly all of the icon and makes up
// most of it (dark marks inside a yellow disc count against it, and are few).
constexpr double MinimumSpan = 0.9;
constexpr double MinimumShare = 0.5;

// The buttons of the tool bar in the order it lays them out; the session label sits between the
// last arrow and the logo.
const char *const buttonNames[]
    = {"open",          "dive directory", "connect", "save", "save UDDF",
       "chart options", "previous",       "next",    "logo"};

QList<QToolButton *> toolButtons(MainWindow &window)
{
    QList<QToolButton *> buttons;
    auto *bar = window.findChild<QToolBar *>(QStringLiteral("toolBar"));
    if (!bar)
        return buttons;
    auto *box = bar->findChild<QGroupBox *>();
    if (!box || !box->layout())
        return buttons;
    for (int i = 0; i < box->layout()->count(); ++i) {
        if (auto *button = qobject_cast<QToolButton *>(box->layout()->itemAt(i)->widget()))
            buttons << button;
    }
    return buttons;
}

struct Visibility
{
    double widthSpan = 0; // of what stands out, over the icon's own width
    double heightSpan = 0;
    double share = 0; // of the icon's pixels
};

// How much of `icon` (drawn where it is opaque) stands out from `background`.
Visibility visibilityOf(const QImage &icon, const QColor &background)
{
    QImage drawn(icon.size(), QImage::Format_RGB32);
    drawn.fill(background);
    QPainter(&drawn).drawImage(0, 0, icon);
    const QImage alpha = icon.convertToFormat(QImage::Format_ARGB32);
    QRect shape;
    QRect standing;
    int opaque = 0;
    int seen = 0;
    for (int y = 0; y < alpha.height(); ++y) {
        for (int x = 0; x < alpha.width(); ++x) {
            if (qAlpha(alpha.pixel(x, y)) < 128)
                continue;
            ++opaque;
            shape |= QRect(x, y, 1, 1);
            const QColor colour = QColor::fromRgb(drawn.pixel(x, y));
            if (Legibility::contrastRatio(colour, background) >= MinimumContrast) {
                ++seen;
                standing |= QRect(x, y, 1, 1);
            }
        }
    }
    Visibility v;
    if (opaque == 0 || shape.isEmpty())
        return v;
    v.widthSpan = double(standing.width()) / shape.width();
    v.heightSpan = double(standing.height()) / shape.height();
    v.share = double(seen) / opaque;
    return v;
}

} // namespace

class tst_ToolBarIcons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void iconsStandOut_data();
    void iconsStandOut();
    void pictures();

private:
    QColor barColour();
    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_dir;
};

void tst_ToolBarIcons::initTestCase()
{
    QSettings().clear();
    const QString failures = ProgramLook::apply();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    m_window = std::make_unique<MainWindow>();
    m_window->resize(1000, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(toolButtons(*m_window).size(), int(std::size(buttonNames)));
}

QColor tst_ToolBarIcons::barColour()
{
    auto *bar = m_window->findChild<QToolBar *>(QStringLiteral("toolBar"));
    const QImage picture = bar->grab().toImage();
    return Legibility::dominantColour(picture, picture.rect());
}

void tst_ToolBarIcons::iconsStandOut_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("state");
    for (int i = 0; i < int(std::size(buttonNames)); ++i) {
        const QString name = QString::fromLatin1(buttonNames[i]);
        if (name == QLatin1String("logo")) {
            QTest::newRow("logo") << i << "enabled";
            continue;
        }
        // The dive directory's button shows one picture while the directory is shown (checked)
        // and another while it is hidden.
        const bool directory = name == QLatin1String("dive directory");
        for (const char *state :
             {directory ? "checked" : "enabled", directory ? "unchecked" : "disabled"}) {
            QTest::newRow(qPrintable(name + QLatin1Char(' ') + QLatin1String(state)))
                << i << QString::fromLatin1(state);
        }
    }
}

void tst_ToolBarIcons::iconsStandOut()
{
    QFETCH(int, button);
    QFETCH(QString, state);
    QToolButton *tool = toolButtons(*m_window).at(button);
    QImage icon;
    if (QString::fromLatin1(buttonNames[button]) == QLatin1String("dive directory")) {
        // Drawn by the button's style sheet at the picture's own size.
        icon = QImage(state == QLatin1String("checked")
                          ? QStringLiteral(":/Images/dirtree.png")
                          : QStringLiteral(":/Images/dirtree_disabled.png"));
    } else {
        const QIcon::Mode mode
            = state == QLatin1String("disabled") ? QIcon::Disabled : QIcon::Normal;
        icon = tool->icon().pixmap(tool->iconSize(), 1.0, mode).toImage();
    }
    QVERIFY(!icon.isNull());
    const QColor bar = barColour();
    const Visibility v = visibilityOf(icon, bar);
    const QString detail = QStringLiteral("on %1: %2 of the width, %3 of the height, %4 of the "
                                          "pixels stand out")
                               .arg(bar.name())
                               .arg(v.widthSpan, 0, 'f', 2)
                               .arg(v.heightSpan, 0, 'f', 2)
                               .arg(v.share, 0, 'f', 2);
    QVERIFY2(v.widthSpan >= MinimumSpan && v.heightSpan >= MinimumSpan, qPrintable(detail));
    QVERIFY2(v.share >= MinimumShare, qPrintable(detail));
}

void tst_ToolBarIcons::pictures()
{
    auto *bar = m_window->findChild<QToolBar *>(QStringLiteral("toolBar"));
    QVERIFY(bar);
    QVERIFY(!WidgetPicture::save(bar, QStringLiteral("toolbar-no-log")).isEmpty());
    QVERIFY(!WidgetPicture::save(m_window.get(), QStringLiteral("window-no-log")).isEmpty());

    const QString path = m_dir.filePath(QStringLiteral("dive.ccl"));
    QVERIFY(DiveLogBuilder::shortDive().writeText(path));
    m_window->autoOpenFile(path);
    // With a log shown its UDDF export becomes possible.
    QToolButton *saveUddf = toolButtons(*m_window).at(4);
    QTRY_VERIFY_WITH_TIMEOUT(saveUddf->isEnabled(), 10000);
    QVERIFY(!WidgetPicture::save(bar, QStringLiteral("toolbar-with-log")).isEmpty());
    QVERIFY(!WidgetPicture::save(m_window.get(), QStringLiteral("window-with-log")).isEmpty());
}

QTEST_MAIN(tst_ToolBarIcons)
#include "tst_toolbaricons.moc"
