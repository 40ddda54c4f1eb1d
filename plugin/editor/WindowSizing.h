#pragma once

// The panel's size in a host's window: the size it opens at from the remembered one, and the
// resize corner's size kept against a host that sizes the panel back.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv::windowsizing
{
// The size the panel opens at: the remembered width limited to the panel's, the height from the
// fixed aspect ratio; a remembered size below the minimum gives the default size.
juce::Point<int> initialEditorSize (int storedWidth, int storedHeight);
} // namespace kv::windowsizing

// The panel's size limits and shape, and the size a drag of its resize corner chose. Some hosts
// keep their window at the size it had before the drag (it never shrinks with the panel) and size
// the panel back to it: the panel then keeps the chosen size inside the larger window, until the
// window itself takes another size.
class KVSizeConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    explicit KVSizeConstrainer (juce::Component& panelToSize) : panel (panelToSize) {}

    // Whether the panel keeps a chosen size against a host that sizes it back (the frames that
    // show a band around the panel do).
    bool keepsChosenSize = false;

    void resizeStart() override;
    void resizeEnd() override;
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

private:
    juce::Component& panel;
    bool dragging = false;
    bool holdingChosenSize = false;
    juce::Point<int> windowBeforeDrag, chosenSize;
};
