#pragma once

#include "themes/colourtheme.h"

#include <QPoint>
#include <QPointF>

#include <array>

// The pickers of the large preview: a small circle outside the screen per region, joined by a
// line to a sample element of that region, on the pages that show such an element.
namespace RegionPickers {

constexpr int PageCount = 5;
constexpr int Radius = 10;

struct Picker
{
    bool enabled;
    QPoint centre; // screen units
    QPoint target; // the point of the element the line runs to
    std::array<bool, PageCount> pages;
};

const Picker &picker(int region); // region 0 to 20

// The region has an enabled picker on that page.
bool shownOn(int region, int page);
// The first page on which the region's picker is shown, -1 when none.
int firstPageShowing(int region);

// The region whose picker on `page` holds the scene point (bounds included), with the screen's
// origin at `offset` in the scene; the highest region when pickers overlap; -1 when none does.
int regionAt(const QPointF &point, int page, const QPointF &offset);

} // namespace RegionPickers
