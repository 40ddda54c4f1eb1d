#include "WindowSizing.h"
#include "PluginEditor.h"

#include <cmath>

// The panel's size in a host's window: the size it opens at, the resize corner against a host that
// sizes the panel back, and the band a larger window shows around it.

namespace kv::windowsizing
{
juce::Point<int> initialEditorSize (int storedWidth, int storedHeight)
{
    using namespace kv::layout;
    if (storedWidth >= kMinWidth && storedHeight >= kMinHeight)
    {
        const int width = juce::jmin (storedWidth, kMaxWidth);
        const float height = (float) width * kPanelHeight / kPanelWidth;
        return { width, (int) std::nearbyint (height) };
    }
    return { kDefaultWidth, kDefaultHeight };
}
} // namespace kv::windowsizing

namespace
{
// The band of a host's window around the panel, in the colour of the panel's own edge.
class WindowBackdrop : public juce::Component
{
public:
    explicit WindowBackdrop (juce::Colour colourToUse) : colour (colourToUse)
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }

private:
    juce::Colour colour;
};
} // namespace

// ----- window sizing: the resize corner against a host that sizes the panel back -----------------
void KVSizeConstrainer::resizeStart()
{
    dragging = true;
    holdingChosenSize = false;
    if (auto* frame = panel.getParentComponent())
        windowBeforeDrag = { frame->getWidth(), frame->getHeight() };
}

void KVSizeConstrainer::resizeEnd()
{
    dragging = false;
    chosenSize = { panel.getWidth(), panel.getHeight() };
    holdingChosenSize = keepsChosenSize && panel.getParentComponent() != nullptr
                        && (chosenSize.x < windowBeforeDrag.x || chosenSize.y < windowBeforeDrag.y);
}

void KVSizeConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                     bool isStretchingBottom, bool isStretchingRight)
{
    // During the drag, the host putting the panel back to its window's size from before leaves the
    // panel where the drag has it.
    const bool windowSizeFromBefore = bounds.getWidth() == windowBeforeDrag.x && bounds.getHeight() == windowBeforeDrag.y;
    if (keepsChosenSize && dragging && windowSizeFromBefore)
        bounds.setSize (panel.getWidth(), panel.getHeight());

    if (holdingChosenSize && ! dragging)
    {
        // The host's window at its size from before the drag: the panel stays as chosen. Any
        // other size is the window itself resized, which the panel follows again.
        if (bounds.getWidth() == windowBeforeDrag.x && bounds.getHeight() == windowBeforeDrag.y)
            bounds.setSize (chosenSize.x, chosenSize.y);
        else
            holdingChosenSize = false;
    }
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
}

// ----- window sizing: the host's frame around the panel ------------------------------------------
void KVEditor::parentHierarchyChanged()
{
    placeWindowBackdrop();
}

void KVEditor::parentSizeChanged()
{
    placeWindowBackdrop();
}

void KVEditor::placeWindowBackdrop()
{
    // The VST3 wrapper sizes its frame to the panel, and the standalone window follows the panel:
    // only a frame that a host makes larger (the LV2 wrapper's) shows a band.
    auto* frame = getParentComponent();
    const auto wrapper = instance.audioProcessor.wrapperType;
    const bool framed = frame != nullptr && dynamic_cast<juce::TopLevelWindow*> (frame) == nullptr
                        && wrapper != juce::AudioProcessor::wrapperType_VST3
                        && wrapper != juce::AudioProcessor::wrapperType_Standalone;

    sizeConstrainer.keepsChosenSize = framed;

    if (windowBackdrop != nullptr && windowBackdrop->getParentComponent() != frame)
    {
        if (auto* oldFrame = windowBackdrop->getParentComponent())
            oldFrame->removeChildComponent (windowBackdrop.get());
        windowBackdrop.reset();
    }
    if (! framed)
        return;

    if (windowBackdrop == nullptr)
    {
        // The colour of the artwork's bottom-right corner: the panel's background at its edge.
        const auto edge = panelImage.isValid() ? panelImage.getPixelAt (panelImage.getWidth() - 1, panelImage.getHeight() - 1)
                                               : juce::Colour (0xff1a1917u);
        windowBackdrop = std::make_unique<WindowBackdrop> (edge.withAlpha (1.0f));
        frame->addChildComponent (*windowBackdrop, 0);  // behind the panel
    }
    windowBackdrop->setBounds (frame->getLocalBounds());
    windowBackdrop->setVisible (true);
    windowBackdrop->toBehind (this);
}
