#include "tests/support/guitest/programlook.h"
#include "themes/themedesigner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <vector>

// A colour change in the shown theme designer, as a click on a standard colour makes it: the
// undo step, the legibility check and markers, the colour buttons and swatches, the sixteen
// previews built anew, and the Design tab's six preview views painted. Median of alternating
// changes between two colours, so that every step really changes the theme.
//
// Target: median <= 16 ms (one frame at 60 Hz), so that a click on a colour shows at once.

namespace {

constexpr int repeats = 101;
constexpr double targetMs = 16.0;

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
    const QString failed = ProgramLook::apply();
    if (!failed.isEmpty()) {
        std::printf("look: %s\n", qPrintable(failed));
        return 1;
    }
    ThemeDesigner designer(nullptr, 0);
    designer.show();
    if (!QTest::qWaitForWindowExposed(&designer))
        return 1;
    QList<QGraphicsView *> views {designer.findChild<QGraphicsView *>("mimicViewLarge")};
    for (int i = 0; i < 5; ++i)
        views << designer.findChild<QGraphicsView *>(QStringLiteral("mimicViewSmall%1").arg(i));

    std::vector<double> changeOnly;
    std::vector<double> changeAndPaint;
    for (int i = 0; i < repeats; ++i) {
        const QColor colour = i % 2 ? QColor(255, 255, 0) : QColor(0, 128, 128);
        QElapsedTimer timer;
        timer.start();
        designer.undoStack()->push(new changeColorCommand(&designer, designer.currentTheme(),
                                                          designer.selectedRegion(), colour));
        changeOnly.push_back(timer.nsecsElapsed() / 1e6);
        for (QGraphicsView *view : views)
            view->viewport()->repaint();
        changeAndPaint.push_back(timer.nsecsElapsed() / 1e6);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    const double change = median(changeOnly);
    const double total = median(changeAndPaint);
    print("colour_change_median_ms", change);
    print("colour_change_and_paint_median_ms", total);
    const bool met = total <= targetMs;
    print("target_met", met ? 1 : 0);
    return met ? 0 : 1;
}
