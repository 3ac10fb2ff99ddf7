#pragma once

#include "tests/support/logfixtures/divelogbuilder.h"

#include <QByteArray>
#include <QString>

// Long, full logs for the window's benchmarks and pictures: the 90-minute multi-level dive of
// DiveLogBuilder::multiLevelDive (format 3: decompression, tissue, solenoid, battery and scrubber
// records, drifting cells, gas switches with a bail-out, alarms in every flag byte) stretched to
// any length at one sample a second, and the colour display's log book with every entry used.
namespace LongDiveLogs {

// The multi-level dive stretched to `seconds`: its levels, gas switches and alarms keep their
// places in proportion; `variant` changes the depths a little, so that the dives of one log
// differ.
DiveLogBuilder::Dive dive(int seconds, int variant = 0);

// A log of `dives` such dives of `seconds` each, after a short switch-on at the surface; with
// `fullLogBook` the memory image holds the colour display's log book of 2,048 used entries.
QByteArray text(int dives, int seconds, bool fullLogBook);

// The colour display's log book in its second layout (profile memory, kind 6, from address 0):
// 2,048 entries of 32 bytes, every one used, one dive every 36 hours back from 4 March 2024.
QByteArray fullLogBook();
constexpr int LogBookEntries = 2048;

// Writes `bytes` to `path`, making its folder; false on any failure.
bool write(const QString &path, const QByteArray &bytes);

} // namespace LongDiveLogs
