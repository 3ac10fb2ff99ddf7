/*
 * Holds the fixed table of region pickers and answers lookups on it. Each entry gives a circle
 * centre outside the 400 by 240 screen, the point of the sample element its line runs to, and the
 * pages that show it; the entries after region 17 are disabled and show on no page. shownOn is the
 * gate for the other lookups, and regionAt tests a scene point against the circles shown on a
 * page.
 */
#include "themes/regionpickers.h"

namespace {

constexpr std::array<bool, RegionPickers::PageCount> all {true, true, true, true, true};
constexpr std::array<bool, RegionPickers::PageCount> none {};
// For example, only(2) gives {false, false, true, false, false}.
constexpr std::array<bool, RegionPickers::PageCount> only(int page)
{
    std::array<bool, RegionPickers::PageCount> pages {};
    pages[std::size_t(page)] = true;
    return pages;
}

const RegionPickers::Picker pickers[RegionCount] = {
    {true, {420, 31}, {390, 31}, all},
    {true, {420, 88}, {377, 88}, all},
    {true, {-20, 217}, {23, 217}, only(2)},
    {true, {73, 260}, {73, 218}, only(2)},
    {true, {62, -20}, {62, 17}, all},
    {true, {288, -20}, {288, 15}, all},
    {true, {365, -20}, {365, 25}, all},
    {true, {316, -20}, {316, 25}, all},
    {true, {223, -20}, {223, 25}, {true, false, true, true, true}},
    {true, {253, -20}, {253, 25}, only(1)},
    {true, {30, -20}, {30, 15}, all},
    {true, {-20, 26}, {16, 26}, all},
    {true, {-20, 68}, {17, 68}, only(2)},
    {true, {-20, 98}, {28, 98}, only(2)},
    {true, {62, 260}, {62, 222}, only(0)},
    {true, {62, 260}, {62, 222}, only(1)},
    {true, {180, 260}, {180, 222}, only(3)},
    {true, {142, 260}, {142, 214}, only(4)},
    {false, {}, {}, none},
    {false, {}, {}, none},
    {false, {}, {}, none},
};

} // namespace

const RegionPickers::Picker &RegionPickers::picker(int region)
{
    Q_ASSERT(region >= 0 && region < RegionCount);
    return pickers[region];
}

bool RegionPickers::shownOn(int region, int page)
{
    // Any index out of range gives false, so firstPageShowing and regionAt can pass anything
    // without reading past the table.
    if (region < 0 || region >= RegionCount || page < 0 || page >= PageCount)
        return false;
    return pickers[region].enabled && pickers[region].pages[std::size_t(page)];
}

int RegionPickers::firstPageShowing(int region)
{
    for (int page = 0; page < PageCount; ++page) {
        if (shownOn(region, page))
            return page;
    }
    return -1;
}

int RegionPickers::regionAt(const QPointF &point, int page, const QPointF &offset)
{
    const double r = Radius;
    int found = -1;
    for (int region = 0; region < RegionCount; ++region) {
        if (!shownOn(region, page))
            continue;
        // Centres are shifted by the offset but not scaled, matching the full-size large preview.
        const QPointF c = QPointF(pickers[region].centre) + offset;
        const double dx = c.x() - point.x();
        const double dy = c.y() - point.y();
        // The square test rejects most points before the circle test: dx 8 and dy 7 pass the
        // square, but 64 + 49 = 113 exceeds 100, so the point misses.
        if (qAbs(dx) <= r && qAbs(dy) <= r && r * r >= dx * dx + dy * dy)
            found = region;
    }
    return found;
}
