// The profile chart's cursor, the mouse handling (pan, Ctrl-drag zoom, Alt-drag range, lock),
// the range guards, the value axes' auto-scale and the context menu.

#include "core/displayoptions.h"
#include "core/helpers.h"
#include "diveview/profilechart.h"
#include "diveview/profilesource.h"
#include "diveview/qcpstringlegenditem.h"
#include "diveview/traceitem.h"
#include "diveview/traceitems.h"
#include "diveview/windowtext.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace {

// Reach what the library keeps protected: a layer's paint buffer and its drawing into it, and
// whether the chart's buffers wait for a replot. Named through a subclass, a protected member
// may be used on any object of the base class.
struct LayerAccess : QCPLayer
{
    // Returns the layer's paint buffer as a strong reference. The stored pointer is weak, so the
    // result is null once the buffer is gone, and callers can both test it and compare it with
    // another layer's buffer.
    static QSharedPointer<QCPAbstractPaintBuffer> paintBuffer(QCPLayer *layer)
    {
        return (layer->*&LayerAccess::mPaintBuffer).toStrongRef();
    }
    // Draws the layer into the buffer it is assigned to, without clearing that buffer first;
    // replotCursorLayers clears the shared buffer itself before calling this for each layer.
    static void drawToBuffer(QCPLayer *layer) { (layer->*&LayerAccess::drawToPaintBuffer)(); }
};

// The same subclass trick as LayerAccess, used here to reach the plot's protected check for paint
// buffers that wait for a replot.
struct PlotAccess : QCustomPlot
{
    static bool buffersInvalidated(QCustomPlot *plot)
    {
        return (plot->*&PlotAccess::hasInvalidatedPaintBuffers)();
    }
};

// The cursor lines run from -999999.9 to +999999.9 on the depth axis, so they span any depth range
// that is shown.
constexpr double lineReach = 999999.9;
// Legend values of entries with this unit type get no unit symbol in brackets.
constexpr int unlabelledUnitType = 18;
// The flag axis always shows room for at least 10 rows: with 4 rows its range becomes 0..11, with
// 14 rows 0..15.
constexpr int minimumFlagRows = 10;
// The readout's offset from the cursor, as a fraction of the axis rectangle: 2.5 % to the side and
// 2.5 % up or down.
constexpr double readoutStep = 0.025;
// The readout's vertical ratio is clamped into 0.025..0.975, so its anchor never sits on the
// rectangle's edge.
constexpr double lowestRatio = 0.025;
constexpr double highestRatio = 0.975;
constexpr int readoutPadding = 3;
// Auto-scaled ranges are widened by these factors: values seen from 20 to 50 give an axis of
// 18..55.
constexpr double lowMargin = 0.9;
constexpr double highMargin = 1.1;
// Tissue axes get 10 % headroom above their upper value; axes that are not absolute also reach at
// least 150.
constexpr double tissueHeadroom = 1.1;
constexpr double tissuePercentFloor = 150;
// Both extremes start inverted, so seen() stays false until one finite value arrives.
constexpr double notSeenHigh = -1e9;
constexpr double notSeenLow = 1e9;

// The library's own pan and zoom, switched off during a Ctrl or Alt drag and switched back on
// after it.
QCP::Interactions panAndZoom()
{
    return QCP::iRangeDrag | QCP::iRangeZoom;
}

// A running minimum and maximum over the values one axis shows in the visible time span.
struct Extremes
{
    double low = notSeenLow;
    double high = notSeenHigh;
    void take(double value)
    {
        // NaN and infinite values are skipped, so a missing sample never widens the range.
        if (!std::isfinite(value))
            return;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // A single value gives low == high, which still counts as seen.
    bool seen() const { return high >= low; }
};

} // namespace

// QPointer returns null here when the line has not been made yet or the plot has deleted it.
QCPItemLine *ProfileChart::cursorLine() const
{
    return m_cursorLine.data();
}

QCPItemLine *ProfileChart::secondCursorLine() const
{
    return m_secondCursorLine.data();
}

QCPItemText *ProfileChart::alarmReadout() const
{
    return m_alarmReadout.data();
}

// Tests against the axis rectangle in widget pixels, with the point rounded to whole pixels; it is
// false when there is no plot or no axis rectangle.
bool ProfileChart::insidePlotArea(const QPointF &pos) const
{
    return m_plot && m_plot->axisRect() && m_plot->axisRect()->rect().contains(pos.toPoint());
}

// Uses the time axis's current range, so the same column gives a different time after a zoom or
// pan.
double ProfileChart::timeAtColumn(double column) const
{
    return m_plot->xAxis->pixelToCoord(column);
}

void ProfileChart::replotCursorLayers()
{
    // The buffers are valid unless a layer or an item's layer changed since the last replot;
    // then only a replot of the chart draws them right.
    QCPLayer *readout = m_plot->layer(QStringLiteral("alarmReadout"));
    // Both layers are looked up by name; if either is missing, the full replot below is taken
    // instead.
    QCPLayer *cursor = m_plot->layer(QStringLiteral("cursor"));
    const QSharedPointer<QCPAbstractPaintBuffer> shared
        = cursor ? LayerAccess::paintBuffer(cursor) : nullptr;
    // A full replot is also needed when the plot has buffers marked invalid, since drawing only
    // the cursor's buffer would leave those stale.
    if (!readout || !shared || PlotAccess::buffersInvalidated(m_plot)) {
        m_plot->replot(QCustomPlot::rpRefreshHint);
        return;
    }
    // The readout's layer is alone in its buffer: the library redraws it by itself.
    readout->replot();
    // The library redraws a buffer alone only for a layer that has it to itself: the cursor's
    // buffer, shared with the layers above, is cleared and each of its layers drawn again.
    shared->clear(Qt::transparent);
    // Walks upwards from the cursor's layer and stops at the first layer with another buffer. This
    // relies on the layers that share a buffer lying next to each other.
    for (int i = cursor->index(); i < m_plot->layerCount(); ++i) {
        QCPLayer *layer = m_plot->layer(i);
        if (LayerAccess::paintBuffer(layer) != shared)
            break;
        LayerAccess::drawToBuffer(layer);
    }
    // The buffer is marked valid again so it is not reported as waiting for a replot; update()
    // then schedules the widget to paint the buffers.
    shared->setInvalidated(false);
    m_plot->update();
}

void ProfileChart::drawCursor(double x, int mouseY)
{
    QCustomPlot *plot = m_plot.data();
    if (!m_plotShown || !plot)
        return;
    // During a drag or while the lock holds, the first line stays at its stored time; only the x
    // passed in feeds the legend and the tracers.
    const bool dragging = m_zoomDrag || m_rangeDrag;
    if (!dragging && !m_cursorLocked)
        m_cursorTime = x;

    // The lines are kept and moved rather than rebuilt: adding or removing an item would make
    // the next repaint draw every layer.
    auto placeLine = [plot](QPointer<QCPItemLine> &line, double at) {
        if (!line) {
            line = new QCPItemLine(plot);
            line->setLayer(QStringLiteral("cursor"));
        }
        line->start->setCoords(at, -lineReach);
        line->end->setCoords(at, lineReach);
        line->setVisible(true);
    };
    placeLine(m_cursorLine, m_cursorTime);
    // Red marks a locked cursor; mouseDoubleClick toggles the lock.
    m_cursorLine->setPen(QPen(m_cursorLocked ? Qt::red : Qt::black));

    QString label = QStringLiteral("Dive Time");
    if (dragging) {
        placeLine(m_secondCursorLine, m_secondTime);
        m_secondCursorLine->setPen(QPen(Qt::black));
        // A zoom drag from 60 s to 150 s gives "Zoom " + DurationText(60) + " - " +
        // DurationText(150) + " (90s)". A drag to the left gives a negative count, such as
        // "(-90s)".
        label = (m_zoomDrag ? QStringLiteral("Zoom ") : QStringLiteral("Range "))
            + DurationText(m_cursorTime, 0) + QStringLiteral(" - ") + DurationText(m_secondTime, 0)
            + QStringLiteral(" (%1s)").arg(m_secondTime - m_cursorTime, 0, 'f', 0);
    } else if (m_secondCursorLine) {
        m_secondCursorLine->setVisible(false);
    }
    // A new label changes the axis's look, which only a full replot shows; this flag picks the
    // replot at the end.
    const bool axesChanged = plot->xAxis->label() != label;
    if (axesChanged)
        plot->xAxis->setLabel(label);

    if (m_legendTimeValueItem)
        m_legendTimeValueItem->setText(DurationText(x, 0));

    const bool metric = DisplayOptions::instance().unitsSI();
    // Tracers, final entries and legend value items are paired by index; the loop stops at the
    // shorter of the first two lists.
    for (int i = 0; i < m_tracers.size() && i < m_finalEntries.size(); ++i) {
        QCPItemTracer *tracer = m_tracers.at(i).data();
        if (!tracer)
            continue;
        // updatePosition makes position->value() read the graph's value at x now, not at the next
        // replot.
        tracer->setGraphKey(x);
        tracer->updatePosition();
        const PlotEntry &entry = m_finalEntries.at(i);
        // The value is written with the entry's decimals and a trailing space: 12.345 with one
        // decimal gives "12.3 ", followed by the unit in brackets.
        QString text
            = QString::number(tracer->position->value(), 'f', entry.decimals) + QLatin1Char(' ');
        if (entry.unitType != unlabelledUnitType) {
            text += QStringLiteral("(%1)").arg(
                unitSymbol(entry.unitType, metric, m_options.batteryPercent));
        }
        if (i < m_legendValueItems.size() && m_legendValueItems.at(i))
            m_legendValueItems.at(i)->setText(text);
    }

    // The readout is made and updated only when alarmMasksAtTime reports masks at x.
    quint64 active = 0;
    quint64 suppressed = 0;
    if (alarmMasksAtTime(x, &active, &suppressed)) {
        // Like the cursor lines, the readout is made once and then kept and moved.
        if (!m_alarmReadout) {
            auto *readout = new QCPItemText(plot);
            // The readout's position is given as a fraction of the axis rectangle, 0..1 in each
            // direction.
            readout->position->setType(QCPItemPosition::ptAxisRectRatio);
            readout->setPen(QPen(Qt::black));
            readout->setBrush(QBrush(Qt::white));
            readout->setPadding(
                QMargins(readoutPadding, readoutPadding, readoutPadding, readoutPadding));
            readout->setLayer(QStringLiteral("alarmReadout"));
            // Not clipped to the axis rectangle, so the readout is drawn whole even where it
            // crosses the rectangle's edge.
            readout->setClipToAxisRect(false);
            readout->setTextAlignment(Qt::AlignLeft);
            m_alarmReadout = readout;
        }
        const QStringList texts = AlarmTable::alarmTexts(active, suppressed);
        // The readout is shown only for an active alarm with labels on, outside a drag, and with
        // texts to show; in every other case it is hidden.
        if (active != 0 && m_options.showAlarmLabels && !dragging && !texts.isEmpty()) {
            // The placement reads pixels: the layout must be the one the next replot draws.
            updateLayoutIfDeferred();
            const QCPRange time = plot->xAxis->range();
            const QCPRange depth = plot->yAxis->range();
            AlarmTable::ReadoutPlacement placement;
            // A cursor at 300 s in a 0..1200 s range gives 0.25; with the readout on the right
            // side this becomes 0.275.
            placement.x = (x - time.lower) / (time.upper - time.lower)
                + (m_readoutSides.right ? readoutStep : -readoutStep);
            placement.y
                = (plot->yAxis->pixelToCoord(mouseY) - depth.lower) / (depth.upper - depth.lower)
                + (m_readoutSides.below ? readoutStep : -readoutStep);
            placement.y = std::clamp(placement.y, lowestRatio, highestRatio);
            // On the right side the text is left-aligned to the anchor, so it grows away from the
            // cursor; below the cursor it hangs from the anchor's top.
            placement.alignment
                = Qt::Alignment(m_readoutSides.right ? Qt::AlignLeft : Qt::AlignRight)
                | (m_readoutSides.below ? Qt::AlignTop : Qt::AlignBottom);
            // The text goes in first, so that the rectangle measured below is the one drawn.
            m_alarmReadout->setText(texts.join(QLatin1Char('\n')));
            m_alarmReadout->position->setCoords(placement.x, placement.y);
            m_alarmReadout->setPositionAlignment(placement.alignment);
            const QRectF readoutRect(m_alarmReadout->topLeft->pixelPosition(),
                                     m_alarmReadout->bottomRight->pixelPosition());
            // keepReadoutInside may move or flip the placement and records the chosen sides in
            // m_readoutSides. The next call starts from those sides, so the readout keeps its side
            // as the cursor moves.
            placement = AlarmTable::keepReadoutInside(placement, readoutRect,
                                                      plot->axisRect()->rect(), &m_readoutSides);
            m_alarmReadout->position->setCoords(placement.x, placement.y);
            m_alarmReadout->setPositionAlignment(placement.alignment);
            m_alarmReadout->setVisible(true);
        } else {
            m_alarmReadout->setVisible(false);
        }
    }

    // A full replot runs when the label changed or a drag is in progress. Otherwise only the
    // cursor's layers are redrawn, unless a load is deferring replots; in that case the load's
    // final replot draws them.
    if (axesChanged || dragging)
        replot();
    else if (!m_replotDeferred)
        replotCursorLayers();
}

// The other views follow only when the source has a loaded log; the chart's own cursor is drawn
// either way.
void ProfileChart::redrawAtCursor()
{
    drawCursor(m_cursorTime, m_cursorMouseHeight);
    if (m_source && m_source->loaded())
        emit viewsRedrawRequested(m_cursorTime);
}

// Ctrl takes precedence over Alt when both are held. A modified press outside the plot area starts
// no drag, and a plain press outside it keeps the previous press column.
void ProfileChart::mousePress(QMouseEvent *event)
{
    if (!m_plot || event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (ctrl || alt) {
        if (insidePlotArea(pos)) {
            m_zoomDrag = ctrl;
            m_rangeDrag = !ctrl;
            m_cursorLocked = false;
            m_cursorTime = timeAtColumn(pos.x());
            m_secondTime = m_cursorTime;
            // With the library's interactions off, the mouse moves only the second line and does
            // not pan the axes.
            m_plot->setInteractions(QCP::Interactions());
        }
    } else {
        // The press column lets mouseRelease tell a click, which moves the cursor, from a pan,
        // which leaves it in place.
        if (insidePlotArea(pos))
            m_pressColumn = int(pos.x());
        m_plot->setInteractions(panAndZoom());
    }
    redrawAtCursor();
}

// The column is clamped to the axis rectangle: with left 50 and right 749, an x of 900 reads as
// 750.
void ProfileChart::mouseMove(QMouseEvent *event)
{
    if (!m_plot)
        return;
    const QPointF pos = event->position();
    emit pointerShapeRequested(insidePlotArea(pos) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    // Positions outside the chart widget are ignored once the pointer shape has been sent.
    if (!m_plot->rect().contains(pos.toPoint()))
        return;
    const QRect area = m_plot->axisRect()->rect();
    const double column = std::clamp(pos.x(), double(area.left()), double(area.right() + 1));
    if (m_zoomDrag || m_rangeDrag)
        m_secondTime = timeAtColumn(column);
    else if (!m_cursorLocked)
        m_cursorTime = timeAtColumn(column);
    // While locked, both the cursor time and the readout height stay where they were.
    if (!m_cursorLocked)
        m_cursorMouseHeight = int(pos.y());
    redrawAtCursor();
}

// A Ctrl-drag zooms the time axis to the span between the press time and the release time, clamped
// to the current range. Equal times leave the range unchanged, but m_zoomedByDrag is still set. An
// Alt-drag only ends and moves the cursor to the release time.
void ProfileChart::mouseRelease(QMouseEvent *event)
{
    if (!m_plot)
        return;
    const QPointF pos = event->position();
    const bool left = event->button() == Qt::LeftButton;
    if ((m_zoomDrag || m_rangeDrag) && left) {
        // The release time is read before the zoom changes what the column means.
        const double released = timeAtColumn(pos.x());
        if (m_zoomDrag) {
            const QCPRange current = m_plot->xAxis->range();
            const double t = std::clamp(released, current.lower, current.upper);
            // When the range signal is connected to timeRangeChanged, the setRange below reaches
            // autoScaleTraceAxes, which uses this flag and then clears it.
            m_zoomedByDrag = true;
            m_zoomDrag = false;
            if (t > m_cursorTime)
                m_plot->xAxis->setRange(m_cursorTime, t);
            else if (t < m_cursorTime)
                m_plot->xAxis->setRange(t, m_cursorTime);
        }
        m_rangeDrag = false;
        m_cursorTime = released;
        m_cursorMouseHeight = int(pos.y());
        redrawAtCursor();
        m_plot->setInteractions(panAndZoom());
        redrawAtCursor();
        return;
    }
    // Only a release at the exact press column counts as a click; any pan leaves the cursor where
    // it was.
    if (int(pos.x()) == m_pressColumn) {
        m_cursorTime = timeAtColumn(pos.x());
        m_secondTime = m_cursorTime;
        m_cursorMouseHeight = int(pos.y());
    }
    m_plot->setInteractions(panAndZoom());
    redrawAtCursor();
}

void ProfileChart::mouseDoubleClick(QMouseEvent *event)
{
    if (!insidePlotArea(event->position()))
        return;
    m_cursorLocked = !m_cursorLocked;
    redrawAtCursor();
}

// Restores the ranges stored when the profile was plotted. Each setRange emits rangeChanged, so
// the range guards run on the restored ranges too.
void ProfileChart::resetZoom()
{
    if (!m_plot)
        return;
    m_plot->xAxis->setRange(m_timeReset.lower, m_timeReset.upper);
    m_plot->yAxis->setRange(m_depthReset.lower, m_depthReset.upper);
    for (int i = 0; i < m_traceAxes.size(); ++i)
        m_traceAxes.at(i)->setRange(m_traceResets.at(i).lower, m_traceResets.at(i).upper);
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

// The window's bounds are turned into chart time by subtracting the dive start. With a dive start
// of 100 and a window of 40..900, the limits are -60..800: a range of -100..500 becomes -60..500,
// and 200..1000 becomes 200..800.
void ProfileChart::timeRangeChanged(const QCPRange &range)
{
    if (!m_plot || !m_plotShown)
        return;
    const double low = m_windowStart - m_diveStart;
    const double high = m_windowEnd - m_diveStart;
    if (range.lower < low)
        m_plot->xAxis->setRange(low, std::min(range.upper, high));
    else if (range.upper > high)
        m_plot->xAxis->setRange(range.lower, high);
    autoScaleTraceAxes();
}

// Keeps the depth axis from showing above the surface: a range of -5..40 becomes 0..40.
void ProfileChart::depthRangeChanged(const QCPRange &range)
{
    if (m_plot && range.lower < 0)
        m_plot->yAxis->setRange(0, range.upper);
}

void ProfileChart::traceRangeChanged(QCPAxis *axis, const QCPRange &range)
{
    const int index = int(m_traceAxes.indexOf(axis));
    if (index < 0)
        return;
    // value() gives 0 for an index past the floors, so such an axis is held at or above 0.
    const double floor = m_traceAxisFloors.value(index);
    if (floor > range.lower)
        axis->setRange(floor, range.upper);
}

// The blocker keeps the setRange calls below from re-entering this guard. The headroom is
// therefore added once for each outside change: 0..100 becomes 0..110 on an absolute axis and
// 0..150 on a percent axis. The else branch is reached only when the top is not raised, as with an
// upper value of 0 or less.
void ProfileChart::tissueRangeChanged(QCPAxis *axis, const QCPRange &range, bool absolute)
{
    if (!axis)
        return;
    const double lower = std::max(range.lower, 0.0);
    double upper = range.upper * tissueHeadroom;
    if (!absolute)
        upper = std::max(upper, tissuePercentFloor);
    const QSignalBlocker blocker(axis);
    if (upper > range.upper)
        axis->setRange(lower, upper);
    else if (lower != range.lower)
        axis->setRange(0, range.upper);
}

void ProfileChart::autoScaleTraceAxes()
{
    // Nothing happens when no profile is on show, there is no source, or there are no final
    // entries.
    if (!m_plotShown || !m_plot || !m_source || m_finalEntries.isEmpty())
        return;
    // Only a zoom by drag or the auto-scale option refits the axes; without either there is
    // nothing to walk the samples for (a long dive has tens of thousands of them, and every
    // change of the time range, a new plot's included, comes here).
    if (!(m_zoomedByDrag || m_options.autoScaleYAxis))
        return;
    const ProfileSource &source = *m_source;
    const bool metric = DisplayOptions::instance().unitsSI();
    const QCPRange visible = m_plot->xAxis->range();
    const int valueAxes = int(m_unitTypes.size());
    QVector<Extremes> axes(valueAxes);
    Extremes depth;
    const bool withGroup = m_options.secondaryGroup >= 0 && m_finalEntries.size() > 1;
    const int count = source.sampleCount();
    // Samples before the visible span are skipped; the loop breaks only after taking the first
    // sample past the span's end, so that sample also counts.
    for (int i = 0; i < count; ++i) {
        if (!source.hasSample(i))
            continue;
        const double t = source.sampleTime(i);
        if (t < m_diveStart + visible.lower)
            continue;
        bool valid = false;
        // Final entry 0 always feeds the depth range. The other entries are scanned only when a
        // secondary group is chosen; flag entries are never scanned.
        depth.take(source.valueByTraceId(i, m_finalEntries.at(0).traceId, metric, &valid));
        if (withGroup) {
            for (int k = 1; k < m_finalEntries.size(); ++k) {
                const PlotEntry &entry = m_finalEntries.at(k);
                if (entry.isFlag)
                    continue;
                const double value = source.valueByTraceId(i, entry.traceId, metric, &valid);
                if (entry.onDepthAxis)
                    depth.take(value);
                else if (entry.axisIndex >= 0 && entry.axisIndex < valueAxes)
                    axes[entry.axisIndex].take(value);
            }
        }
        if (t > m_diveStart + visible.upper)
            break;
    }

    // Cleared, so a later pan or zoom refits only when the auto-scale option is on.
    m_zoomedByDrag = false;
    if (depth.seen())
        m_plot->yAxis->setRange(depth.low * lowMargin, depth.high * highMargin);
    const TraceItems &traces = store();
    // Each trace axis is set. The flag axis gets its row span, and an axis with a unit type gets
    // its unit's fixed range if it has one, else the extremes seen. An axis with no values seen,
    // and any axis past the unit types, gets 0..1.
    for (int i = 0; i < m_traceAxes.size(); ++i) {
        AxisRange range {0, 1};
        if (i == m_flagAxisIndex) {
            range = {0, double(std::max(m_flagRowCount, minimumFlagRows) + 1)};
        } else if (i < valueAxes) {
            bool fixed = false;
            double low = 0;
            double high = 1;
            TraceItems::unitRange(traces.items(), m_unitTypes.at(i), nullptr, nullptr, &fixed, &low,
                                  &high, m_options.batteryPercent);
            if (fixed)
                range = {low, high};
            else if (axes.at(i).seen())
                range = {axes.at(i).low * lowMargin, axes.at(i).high * highMargin};
        }
        m_traceAxes.at(i)->setRange(range.lower, range.upper);
    }
}

// The menu deletes itself when closed, so the caller does not own it. Group entries that fail to
// parse are left out.
QMenu *ProfileChart::createContextMenu(QWidget *parent)
{
    if (!m_plotShown)
        return nullptr;
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const TraceItems &traces = store();
    auto addGroups = [this](QMenu *to, const QStringList &entries) {
        bool anyChecked = false;
        for (const QString &entry : entries) {
            QString name;
            int position = -1;
            bool preDefined = false;
            if (!TraceItems::parseGroupEntry(entry, &name, &position, &preDefined))
                continue;
            QAction *action = to->addAction(name);
            action->setCheckable(true);
            // A group is checked when its position equals the current secondary group; the "User
            // Defined" submenu is checked when any of its entries is.
            action->setChecked(position == m_options.secondaryGroup);
            anyChecked = anyChecked || action->isChecked();
            connect(action, &QAction::triggered, this,
                    [this, position] { emit secondaryGroupChosen(position); });
        }
        return anyChecked;
    };
    addGroups(menu, traces.preDefinedGroupEntries());
    const QStringList userEntries = traces.userGroupEntries();
    if (!userEntries.isEmpty()) {
        QMenu *user = menu->addMenu(windowText(QT_TRANSLATE_NOOP("MainWindow", "User Defined")));
        // The submenu takes the parent menu's style sheet so both look alike.
        user->setStyleSheet(menu->styleSheet());
        const bool checked = addGroups(user, userEntries);
        user->menuAction()->setCheckable(true);
        user->menuAction()->setChecked(checked);
    }
    menu->addSeparator();
    QAction *markers
        = menu->addAction(windowText(QT_TRANSLATE_NOOP("MainWindow", "Show Alarm Markers")));
    markers->setCheckable(true);
    markers->setChecked(m_options.showAlarmMarkers);
    connect(markers, &QAction::triggered, this, &ProfileChart::showAlarmMarkersChosen);
    QAction *labels
        = menu->addAction(windowText(QT_TRANSLATE_NOOP("MainWindow", "Show Alarm Labels")));
    labels->setCheckable(true);
    labels->setChecked(m_options.showAlarmLabels);
    connect(labels, &QAction::triggered, this, &ProfileChart::showAlarmLabelsChosen);
    connect(menu->addAction(windowText(QT_TRANSLATE_NOOP("MainWindow", "Chart Options"))),
            &QAction::triggered, this, &ProfileChart::chartOptionsRequested);
    menu->addSeparator();
    connect(menu->addAction(windowText(QT_TRANSLATE_NOOP("MainWindow", "Reset Zoom"))),
            &QAction::triggered, this, &ProfileChart::resetZoom);
    return menu;
}

// Connects only the trace axes the list holds at the time of the call. The tissue axis is not
// connected here, and each call adds a further set of connections.
void ProfileChart::connectOwnHandlers()
{
    QCustomPlot *plot = m_plot.data();
    if (!plot)
        return;
    connect(plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            &ProfileChart::timeRangeChanged);
    connect(plot->yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            &ProfileChart::depthRangeChanged);
    for (QCPAxis *axis : qAsConst(m_traceAxes)) {
        // The lambda carries the axis so that traceRangeChanged knows which floor to apply.
        connect(axis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
                [this, axis](const QCPRange &range) { traceRangeChanged(axis, range); });
    }
    connect(plot, &QCustomPlot::mousePress, this, &ProfileChart::mousePress);
    connect(plot, &QCustomPlot::mouseMove, this, &ProfileChart::mouseMove);
    connect(plot, &QCustomPlot::mouseRelease, this, &ProfileChart::mouseRelease);
    connect(plot, &QCustomPlot::mouseDoubleClick, this, &ProfileChart::mouseDoubleClick);
}
