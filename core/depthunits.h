#pragma once

// Depths are held in metres everywhere and turned into feet only where a view shows them in
// imperial units. Two factors are in use, each by a fixed set of views; they differ by 0.7 %, and
// every view keeps the one it has always shown its feet with, so no number a user has seen before
// changes (the tests of each view hold its figures).

namespace DepthUnits {

// Feet of sea water per metre. A log's depth is a pressure difference, one metre for every
// 100 mbar; 33 feet of sea water make one standard atmosphere (1013.25 mbar), so one metre of
// that depth is 33 / 10.1325 = 3.2568 feet. Used by the chart's depth, ceiling and average-depth
// traces (LogSample::valueByTraceId), the data table, the dive summary's average depth, the depth
// texts in feet and inches (the download dialog's depth column, the printed report's maximum
// depth) and the log-book tab.
constexpr double SeaWaterFeetPerMetre = 3.2568;

// Feet per metre of length, 1 / 0.3048 cut to five decimals. Used by the handset replica and the
// active-data panel beside the chart cursor (depth and ascent rate), which show what the handset
// showed at that moment.
constexpr double LengthFeetPerMetre = 3.28083;

} // namespace DepthUnits
