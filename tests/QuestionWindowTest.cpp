// Question and message windows painted into images at one and two pixels to a unit: the sign
// lies inside the window, left of the text and clear of it; title and key labels are lettered at
// the sizes the panel prints its legends.

#include "editor/PanelGeometry.h"
#include "editor/QuestionWindow.h"

#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace
{
bool isSignRed (juce::Colour c)
{
    return c.getRed() > 140 && c.getGreen() < 110 && c.getBlue() < 100;
}

bool isInk (juce::Colour c)
{
    return c.getRed() < 90 && c.getGreen() < 90 && c.getBlue() < 90;
}

bool isKeyLettering (juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() > 140;
}

// The smallest rectangle holding every pixel of `area` that passes `test`; empty when none does.
juce::Rectangle<int> extentOf (const juce::Image& image, juce::Rectangle<int> area,
                               const std::function<bool (juce::Colour)>& test)
{
    juce::Rectangle<int> extent;
    bool any = false;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                extent = any ? extent.getUnion (pixel) : pixel;
                any = true;
            }
    return extent;
}

// The rows of the first line of ink from the top of `area`: where ink starts and the first row
// after it without any.
juce::Range<int> firstInkLine (const juce::Image& image, juce::Rectangle<int> area)
{
    int start = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const bool ink = ! extentOf (image, area.withY (y).withHeight (1), isInk).isEmpty();
        if (ink && start < 0)
            start = y;
        if (! ink && start >= 0)
            return { start, y };
    }
    return {};
}

struct Window
{
    const char* name;
    const char* title;
    const char* message;
    juce::MessageBoxIconType icon;
    std::vector<const char*> buttons;
    bool nameField = false;
};

const Window windows[] = {
    { "delete question", "Delete Preset", "Delete user preset \"Doomed 0\"?", juce::MessageBoxIconType::WarningIcon,
      { "Delete", "Cancel" } },
    { "overwrite question", "Save PULSKAR-16 Preset", "Save changes to \"Kick\"?", juce::MessageBoxIconType::NoIcon,
      { "Overwrite", "Save As...", "Cancel" } },
    { "message", "Preset Exists",
      "A preset named \"Kick\" already exists. Choose a new name to avoid overwriting it.",
      juce::MessageBoxIconType::WarningIcon, { "OK" } },
    { "name prompt", "Save PULSKAR-16 Preset", "Name of the new user preset:", juce::MessageBoxIconType::NoIcon,
      { "Save", "Cancel" }, true },
};

// Heights of lettering between the top of its tallest letters and the base line, as parts of the
// em: the capitals and ascenders of the panel's condensed face.
constexpr float kLowestLetterHeight = 0.68f, kHighestLetterHeight = 0.82f;

TEST (QuestionWindow, SignTextAndKeysFitTheWindowAtEveryScale)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    for (const auto& w : windows)
    {
        KVQuestionWindow window (w.title, w.message, w.icon);
        if (w.nameField)
            window.addTextEditor ("name", "Kick");
        for (const auto* label : w.buttons)
            window.addButton (label, 0);

        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (w.name) + " at " + juce::String (scale) + "x");
            const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, scale);
            const auto scaled = [scale] (juce::Rectangle<int> r) { return (r.toFloat() * scale).getSmallestIntegerContainer(); };
            const int margin = juce::roundToInt (KVQuestionLook::kMargin * scale);

            // Everything above the keys: title, message and the sign.
            int keysTop = image.getHeight();
            for (auto* child : window.getChildren())
                if (auto* key = dynamic_cast<juce::TextButton*> (child))
                    keysTop = juce::jmin (keysTop, scaled (key->getBounds()).getY());
            const juce::Rectangle<int> face (0, 0, image.getWidth(), keysTop);

            const auto sign = extentOf (image, face, isSignRed);
            const auto signArea = scaled (KVQuestionLook::iconArea (window));
            if (w.icon == juce::MessageBoxIconType::WarningIcon)
            {
                ASSERT_FALSE (sign.isEmpty());
                EXPECT_TRUE (signArea.expanded (1).contains (sign)) << sign.toString();
                EXPECT_GE (sign.getX(), margin / 2);
                EXPECT_GE (sign.getY(), margin / 2);
                EXPECT_GE ((float) sign.getWidth(), 0.85f * (float) signArea.getWidth());
            }
            else
            {
                EXPECT_TRUE (sign.isEmpty());
            }

            // The text starts right of the sign, with a margin between them.
            const auto text = extentOf (image, face.reduced (3), isInk);
            ASSERT_FALSE (text.isEmpty());
            if (! signArea.isEmpty())
            {
                EXPECT_GE (text.getX(), signArea.getRight() + margin / 2);
            }
            EXPECT_LE (text.getRight(), image.getWidth() - margin);

            // The title's letters stand as tall as the panel prints its row titles.
            const auto titleLine = firstInkLine (image, face.reduced (3));
            const float rowEm = kv::geometry::kRowLettering * scale;
            EXPECT_GE ((float) titleLine.getLength(), kLowestLetterHeight * rowEm);
            EXPECT_LE ((float) titleLine.getLength(), kHighestLetterHeight * rowEm + 1.0f);

            // Key labels at the size of the panel's key legends, inside their keys.
            const float keyEm = kv::geometry::kOptionLettering * scale;
            for (auto* child : window.getChildren())
            {
                auto* key = dynamic_cast<juce::TextButton*> (child);
                if (key == nullptr)
                    continue;
                SCOPED_TRACE (key->getButtonText());
                const auto keyArea = scaled (key->getBounds());
                const auto label = extentOf (image, keyArea.reduced (juce::roundToInt (3 * scale)), isKeyLettering);
                ASSERT_FALSE (label.isEmpty());
                EXPECT_GE ((float) label.getHeight(), kLowestLetterHeight * keyEm);
                EXPECT_LE ((float) label.getHeight(), kHighestLetterHeight * keyEm + 0.3f * keyEm);
                EXPECT_TRUE (keyArea.reduced (2).contains (label));
                EXPECT_TRUE (image.getBounds().contains (keyArea));
            }
        }
    }
}
} // namespace
