#pragma once

#include <QString>

#include <optional>

// vy-logdecode's printing of the dive information the user typed or chose. The raw record view
// leaves these lines' decode column empty, as it does for every line without a field layout;
// support staff reading a log in a terminal want what the Dive Information form shows, so the
// tool prints that instead.
namespace InformationText {

// What the Dive Information form shows for a line (VyLogInformation::shownText), in any logging
// format: the text of a Location, Dive Site, Visibility, Partner, Dive Boat, Lat/Long, "Other"
// dive type, Notes or Dive Number line, or the chosen Weather, Wind Direction, Wind Speed or Sea
// State. Control characters are written out ("\n", "\r", "\t", "\xNN") so that the text stays
// on one line. No value for every other line, the dive-type flags among them.
std::optional<QString> of(const QString &line);

} // namespace InformationText
