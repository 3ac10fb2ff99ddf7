#pragma once

#include "tests/support/recordfixtures/recordfixturebuilder.h"

class DiveLogBuilder;

// A format 2-3 log with tissue records: the sessions of a DiveLogBuilder with a full set of the
// six tissue lines (nitrogen and helium, compartments 1-16) after every `everyPpo2`-th PPO2 line,
// at the counter of that PPO2 line. The loadings rise with every set, so that tracked and
// recorded tissues differ. The same content comes out as text, binary and secured file; dive
// information, gas records and DAN entries of the builder are not carried over.
namespace TissueLog {

RecordFixtureBuilder withTissues(const DiveLogBuilder &builder, int everyPpo2 = 60);

// The device's float of a value, in stored byte order (the inverse of the program's reader).
QByteArray deviceFloat(float value);

} // namespace TissueLog
