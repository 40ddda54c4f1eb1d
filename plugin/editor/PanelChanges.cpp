/*
 * Turns two successive descriptions of the panel into the areas that must be painted again. update
 * compares each list of the new PanelFace and PointerFace with the stored ones, adds the old and
 * new area of every difference grown by kEdge and rounded out to whole pixels, then keeps the new
 * description and merges the rectangles. The first call, and the first after forget, returns
 * `everything` instead.
 */
#include "PanelChanges.h"

#include <algorithm>

namespace kv::panel
{
namespace
{
// Antialiased edges and drop shadows reach a little beyond what is drawn.
constexpr float kEdge = 3.0f;

juce::Rectangle<int> covering (juce::Rectangle<float> r)
{
    // Grows by 3 and rounds outwards: (10.5, 10, 4, 4) becomes (7.5, 7, 10, 10), then the integer
    // rectangle (7, 7, 11, 10).
    return r.expanded (kEdge).getSmallestIntegerContainer();
}

juce::Rectangle<float> lineArea (const juce::Line<float>& line)
{
    // Built from the two end points, so it bounds the line whichever way it points; a level
    // pointer has zero height until covering grows it.
    return juce::Rectangle<float> (line.getStart(), line.getEnd());
}

// Lamps are compared as sets: one that went out and one that lit both need painting.
void addLampChanges (juce::RectangleList<int>& areas, const std::vector<LitLamp>& before,
                     const std::vector<LitLamp>& after, float radius)
{
    const auto addMissing = [&] (const std::vector<LitLamp>& from, const std::vector<LitLamp>& in)
    {
        for (const auto& lamp : from)
            if (std::find (in.begin(), in.end(), lamp) == in.end())
                areas.addWithoutMerging (covering (litLampArea (lamp.centre, radius)));
    };
    // Both directions: a lamp found only before has gone out and one found only after has lit;
    // lamps in both lists are not repainted, whatever their order.
    addMissing (before, after);
    addMissing (after, before);
}

// Lists of the same things in a fixed order: each entry that changed repaints its old and new area.
template <typename Item, typename AreaOf>
void addItemChanges (juce::RectangleList<int>& areas, const std::vector<Item>& before, const std::vector<Item>& after,
                     AreaOf&& areaOf)
{
    // When the lengths differ, each extra entry of the longer list has one side only and repaints
    // just that area.
    const auto n = std::max (before.size(), after.size());
    for (size_t i = 0; i < n; ++i)
    {
        const bool hasBefore = i < before.size(), hasAfter = i < after.size();
        if (hasBefore && hasAfter && before[i] == after[i])
            continue;
        if (hasBefore)
            areas.addWithoutMerging (covering (areaOf (before[i])));
        if (hasAfter)
            areas.addWithoutMerging (covering (areaOf (after[i])));
    }
}
} // namespace

juce::RectangleList<int> PanelChanges::update (PanelFace panel, PointerFace pointers, float lampRadius,
                                               juce::Rectangle<int> everything)
{
    juce::RectangleList<int> areas;
    if (! known)
    {
        areas.add (everything);
    }
    else
    {
        addItemChanges (areas, lastPanel.switches, panel.switches, [] (const SlideSwitch& s) { return s.area; });
        addItemChanges (areas, lastPanel.windows, panel.windows, [] (const DisplayWindow& w) { return w.area.toFloat(); });
        addItemChanges (areas, lastPanel.legends, panel.legends, [] (const PrintedLegend& l) { return l.area.toFloat(); });
        addLampChanges (areas, lastPanel.lamps, panel.lamps, lampRadius);
        addItemChanges (areas, lastPointers.pointers, pointers.pointers, lineArea);
        addLampChanges (areas, lastPointers.lamps, pointers.lamps, lampRadius);
        // Text and plate are compared together; an empty plate, such as one not showing, adds
        // nothing.
        if (pointers.readoutText != lastPointers.readoutText || pointers.readoutBox != lastPointers.readoutBox)
        {
            if (! lastPointers.readoutBox.isEmpty()) areas.addWithoutMerging (covering (lastPointers.readoutBox));
            if (! pointers.readoutBox.isEmpty())     areas.addWithoutMerging (covering (pointers.readoutBox));
        }
    }

    // Kept only after the comparison; the arguments were taken by value, so they can be moved in.
    lastPanel = std::move (panel);
    lastPointers = std::move (pointers);
    known = true;
    // Merges overlapping rectangles so a pointer and a lamp that share pixels give one area.
    areas.consolidate();
    return areas;
}
} // namespace kv::panel
