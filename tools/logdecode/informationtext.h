#pragma once

#include <QString>

#include <optional>

// vy-logdecode's own reading of the dive information the user typed. The raw record view leaves
// these lines' decode column empty, as it does for every line without a field layout; support
// staff reading a log in a terminal want the text, so the tool prints it instead.
namespace InformationText {

// The text of a Location, Dive Site, Visibility, Partner, Dive Boat, Lat/Long, "Other" dive
// type, Notes or Dive Number line, in any logging format: the bytes between the type pair and
// the line's check pair, one Latin-1 character each, as the dive information reads them, with
// control characters written out ("\n", "\r", "\t", "\xNN") so that the text stays on one line.
// No value for every other line, the information lines that hold a code among them.
std::optional<QString> of(const QString &line);

} // namespace InformationText
