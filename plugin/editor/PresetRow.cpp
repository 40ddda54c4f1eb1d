/*
 * Drives the preset row. refresh() rebuilds the box from the library and fills menuEntries and
 * menuIds as parallel lists, where the entry with id n sits at menuEntries[n - kFirstEntryId].
 * presetBoxChanged() turns the chosen id into a load or a command, and step() walks menuIds for
 * "<" and ">". tick() polls the library's name and modified flag against the values refresh() last
 * showed, and counts the lamp timers down. describe() hands the display text and lit lamps to the
 * panel's paint pass.
 */
#include "PresetRow.h"

#include "PluginEditor.h"
#include "PresetBrowser.h"
#include "PresetDialogs.h"
#include "PresetIdentity.h"
#include "PresetFilter.h"
#include "EditorLayout.h"

#include <algorithm>

namespace
{
using Source = kv::PresetSource;

using kv::presetui::CurrentPreset;
using kv::presetui::isCurrentEntry;
using kv::presetui::namesInit;
using kv::presetui::readCurrentPreset;
// The preset menu opens at its top, where its own commands are ("Browse Presets...", then INIT),
// with the current preset ticked and under the keyboard's highlight; a list taller than the screen
// is laid out in columns instead of being scrolled, so "Save As User..." at its end is in view too.
class PresetMenuLook : public KVLookAndFeel
{
public:
    // The most columns the pop-up may spread a long list over.
    static constexpr int kMaxColumns = 12;

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override
    {
        // Keeps the "Browse Presets..." item in view when the menu opens.
        return KVLookAndFeel::getOptionsForComboBoxPopupMenu (box, label)
            .withItemThatMustBeVisible (KVPresetRow::kBrowseId)
            .withMaximumNumColumns (kMaxColumns);
    }
};
} // namespace

KVPresetRow::KVPresetRow (KVEditor& e)
    : editor (e), instance (e.getInstance())
{
    // Only the keys take the mouse; between them the panel underneath keeps it.
    setInterceptsMouseClicks (false, true);
    setTitle ("Presets");

    editor.setupChoice (presetBox);
    presetMenuLook = std::make_unique<PresetMenuLook>();
    // The destructor clears this again, in its body, before any member is destroyed.
    presetBox.setLookAndFeel (presetMenuLook.get());
    presetBox.setJustificationType (juce::Justification::centredLeft);
    presetBox.onChange = [this] { presetBoxChanged(); };
    addAndMakeVisible (presetBox);

    prevPresetButton.onClick = [this] { previousClicked(); };
    nextPresetButton.onClick = [this] { nextClicked(); };
    savePresetButton.onClick = [this] { saveClicked(); };
    deletePresetButton.onClick = [this] { deleteClicked(); };
    initPresetButton.onClick = [this] { initClicked(); };
    mutateButton.onClick = [this] { mutateClicked(); };
    mutateButton.setName ("mutate");
    mutateButton.setTooltip ("Mutate the sound: click for a small step, shift-click for a medium one, alt-click for a wild one. "
                             "Undo takes it back");
    // Key presses while MUTATE has focus go to the editor's own handler.
    mutateButton.keyHandler = [this] (const juce::KeyPress& k) { return editor.keyPressed (k); };
    for (auto which : { Key::mutate, Key::previous, Key::next, Key::save, Key::remove, Key::init })
    {
        // All six keys, MUTATE included, get the same panel-key setup and are made visible.
        setUpPanelKey (key (which), false);
        addAndMakeVisible (key (which));
    }
}

KVPresetRow::~KVPresetRow()
{
    presetBox.setLookAndFeel (nullptr);
}

std::unique_ptr<juce::AccessibilityHandler> KVPresetRow::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

// The switch covers every Key. The trailing return only satisfies the compiler for values outside
// the enum.
juce::Button& KVPresetRow::key (Key which)
{
    switch (which)
    {
        case Key::previous: return prevPresetButton;
        case Key::next:     return nextPresetButton;
        case Key::save:     return savePresetButton;
        case Key::remove:   return deletePresetButton;
        case Key::init:     return initPresetButton;
        case Key::mutate:   return mutateButton;
    }
    return initPresetButton;
}

// MUTATE has no lamp, so it gets no counter. getFlash then reads 0 and setFlash does nothing.
int* KVPresetRow::flashCounter (Key which)
{
    switch (which)
    {
        case Key::previous: return &prevFlash;
        case Key::next:     return &nextFlash;
        case Key::save:     return &saveFlash;
        case Key::remove:   return &deleteFlash;
        case Key::init:     return &initFlash;
        case Key::mutate:   break;
    }
    return nullptr;
}

int KVPresetRow::getFlash (Key which) const
{
    // Reuses the non-const lookup. The counter is only read.
    const auto* counter = const_cast<KVPresetRow*> (this)->flashCounter (which);
    return counter != nullptr ? *counter : 0;
}

void KVPresetRow::setFlash (Key which, int ticks)
{
    if (auto* counter = flashCounter (which))
        *counter = ticks;
}

void KVPresetRow::layout (int width, int height)
{
    using namespace kv::layout;
    // Each child's slot in panel units. The row's own bounds are the union of all seven on screen.
    const std::pair<juce::Component*, PanelRect> places[] = { { &presetBox, rect (Slot::presetBox) },
                                                              { &mutateButton, kMutateRect },
                                                              { &prevPresetButton, rect (Slot::prevPreset) },
                                                              { &nextPresetButton, rect (Slot::nextPreset) },
                                                              { &savePresetButton, rect (Slot::savePreset) },
                                                              { &deletePresetButton, rect (Slot::deletePreset) },
                                                              { &initPresetButton, rect (Slot::initPreset) } };
    juce::Rectangle<int> row;
    for (const auto& [component, r] : places)
        row = row.isEmpty() ? toScreen (r, width, height) : row.getUnion (toScreen (r, width, height));

    setBounds (row);
    for (const auto& [component, r] : places)
        component->setBounds (toScreen (r, width, height) - row.getPosition());

    if (browser != nullptr)
        browser->setBounds (0, 0, width, height);
}

void KVPresetRow::tick()
{
    const auto name = instance.presetLibrary.identity().name;
    const bool modified = instance.presetLibrary.isModified();
    // A load by the host or an undo changes the name or modified flag without passing through this
    // row. That mismatch is what triggers a rebuild.
    if (name != shownName || modified != shownModified)
        editor.refreshPresetControls();

    // Each lamp counter drops by one per tick and stops at zero.
    for (auto* counter : { &prevFlash, &nextFlash, &saveFlash, &deleteFlash, &initFlash })
        if (*counter > 0)
            --*counter;
}

void KVPresetRow::describe (kv::panel::PanelFace& face, int width, int height) const
{
    namespace geometry = kv::geometry;
    // Scale from panel units to pixels. The display text size is scaled horizontally only.
    const float sx = (float) width / kv::layout::kPanelWidth, sy = (float) height / kv::layout::kPanelHeight;
    face.windows.push_back ({ kv::layout::toScreen (geometry::display ("preset").rect, width, height), displayText, 23.0f * sx });

    const auto led = [&] (const char* id, int flash)
    {
        // A lamp is described only while its counter is above zero, so it goes dark once tick()
        // has counted it down.
        if (flash > 0)
        {
            const auto p = geometry::button (id).led;
            face.lamps.push_back ({ { p.x * sx, p.y * sy }, true });
        }
    };
    led ("prevPreset", prevFlash);
    led ("nextPreset", nextFlash);
    led ("savePreset", saveFlash);
    led ("deletePreset", deleteFlash);
    led ("initPreset", initFlash);
}

//==============================================================================
void KVPresetRow::openBrowser()
{
    // The browser is created once and reloaded on later opens.
    if (browser == nullptr)
    {
        browser = std::make_unique<KVPresetBrowser> (editor);
        browser->reload();
        editor.addAndMakeVisible (*browser);
    }
    else
    {
        browser->reload();
    }

    browser->setBounds (editor.getLocalBounds());
    // Brings the browser to the front and lets it take keyboard focus.
    browser->toFront (true);
    browser->focusSearch();  // typing searches at once
    editor.repaint();
}

bool KVPresetRow::closeBrowser()
{
    const bool wasTrying = browser != nullptr && browser->isTrying();
    // The trial is cancelled before reset(), while the browser still exists.
    if (wasTrying)
        browser->cancelTrial();
    browser.reset();
    editor.repaint();
    return wasTrying;
}

juce::FileChooser& KVPresetRow::makeFileChooser (const juce::String& title, const juce::File& initialFile)
{
    // Each call replaces any previous chooser. The chooser lists only .pk16 files and asks for the
    // system's own dialog.
    fileChooser = std::make_unique<juce::FileChooser> (title, initialFile, "*.pk16", true);
    return *fileChooser;
}

//==============================================================================
juce::String KVPresetRow::composeDisplayText (const std::vector<kv::PresetEntry>& entries,
                                              const juce::String& name, Source source, bool modified,
                                              const juce::String& file)
{
    // An empty name is shown as "Init" and gets the INIT prefix below.
    const auto shownName = name.isEmpty() ? juce::String ("Init") : name;
    const CurrentPreset current { name, source, file };

    int index = 0;
    // The index is the 1-based place of the current entry in entries' own order, not the menu's,
    // and 0 when none matches. A match as entry 13 shows as "014".
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (isCurrentEntry (entries[i], current))
        {
            index = (int) i + 1;
            break;
        }
    }

    const auto hasEntry = [&entries, &name] (Source s)
    {
        for (const auto& entry : entries)
            if (entry.source == s && entry.name == name)
                return true;
        return false;
    };

    juce::String prefix;
    if (shownName == "Init")
        prefix = "INIT";
    else if (source == Source::Factory)
        prefix = "FAC";
    else if (source == Source::User)
        prefix = "USR";
    else if (source == Source::Legacy)
        prefix = "LEG";
    else
        prefix = hasEntry (Source::User) ? "USR" : hasEntry (Source::Factory) ? "FAC" : "LEG";

    return prefix + " " + juce::String (index).paddedLeft ('0', 3) + "  " + shownName + (modified ? " *" : "");
}

void KVPresetRow::refresh()
{
    auto& box = presetBox;

    // 1. The processor's view of the presets.
    const auto entries = instance.presetLibrary.getPresetEntries();
    const auto current = readCurrentPreset (instance);
    const auto& name = current.name;
    const auto source = current.source;
    const bool modified = instance.presetLibrary.isModified();

    // 2. - 6. The list.
    refreshing = true;
    box.clear (juce::dontSendNotification);
    menuEntries.clear();
    menuIds.clear();

    box.addItem ("Browse Presets...", kBrowseId);
    box.addSeparator();
    box.addItem (modified && namesInit (name) ? "INIT *" : "INIT", kInitId);
    // menuIds starts with INIT, so its order matches the box top to bottom.
    menuIds.push_back (kInitId);

    int nextId = kFirstEntryId;
    int currentEntryId = 0;
    static const std::pair<Source, const char*> sections[] = { { Source::Factory, "FACTORY" },
                                                               { Source::User, "USER" },
                                                               { Source::Legacy, "LEGACY" } };
    // Sections always come in factory, user, legacy order, whatever order getPresetEntries()
    // returned. Ids are handed out in that order, which keeps menuEntries and menuIds aligned. A
    // section heading appears only above its first entry.
    for (const auto& [sectionSource, heading] : sections)
    {
        bool headed = false;
        for (const auto& entry : entries)
        {
            if (entry.source != sectionSource)
                continue;
            if (! headed)
            {
                box.addSectionHeading (heading);
                headed = true;
            }

            const int id = nextId++;
            menuEntries.push_back (entry);
            menuIds.push_back (id);

            const bool isCurrent = isCurrentEntry (entry, current);
            // Only the first match becomes the selection. Any later match still gets the star when
            // modified.
            if (isCurrent && currentEntryId == 0)
                currentEntryId = id;
            box.addItem (entry.name + (isCurrent && modified ? " *" : ""), id);
        }
    }

    box.addSeparator();
    box.addItem ("Save As User...", kSaveAsUserId);

    // 7. The item to select.
    int selectedId = kInitId;
    if (! namesInit (name))
    {
        if (currentEntryId != 0)
        {
            selectedId = currentEntryId;
        }
        else
        {
            // A name-only match is tried only for Source::None, and only a single match is
            // accepted. Two user presets both named "Kick" would leave the star item selected.
            int matches = 0, matchId = 0;
            if (source == Source::None)
                for (size_t k = 0; k < menuEntries.size(); ++k)
                    if (menuEntries[k].name == name)
                    {
                        ++matches;
                        matchId = (int) k + kFirstEntryId;
                    }

            if (matches == 1)
            {
                selectedId = matchId;
            }
            else
            {
                // The sound names a preset that no list holds (moved, deleted, or ambiguous).
                box.addItem (name + " *", kNameWithStarId);
                selectedId = kNameWithStarId;
            }
        }
    }

    // 8.
    box.setSelectedId (selectedId, juce::dontSendNotification);
    refreshing = false;
    shownName = name;
    shownModified = modified;

    // 9. The display window.
    displayText = composeDisplayText (entries, name, source, modified, current.file);

    // 10. DELETE only for a user preset whose file is there.
    deletePresetButton.setEnabled (kv::presetui::currentUserPresetFile (instance) != juce::File());
}

//==============================================================================
void KVPresetRow::presetBoxChanged()
{
    if (refreshing)
        return;

    const int id = presetBox.getSelectedId();
    // Choosing the placeholder item does nothing.
    if (id == kNameWithStarId)
        return;

    if (id == kInitId)
    {
        // Every load goes through performUiEdit, so it is one undoable edit.
        instance.editHistory.performUiEdit ({}, [this] { instance.presetLibrary.loadInitPreset(); });
    }
    else if (id == kSaveAsUserId)
    {
        KVPresetDialogs::saveAsUserPreset (editor);
    }
    else if (id == kBrowseId)
    {
        openBrowser();
    }
    else
    {
        // Entry ids map straight to indices, so id 2 is menuEntries[0]. Ids outside the list are
        // ignored.
        const int k = id - kFirstEntryId;
        if (k >= 0 && k < (int) menuEntries.size())
        {
            // The entry is copied before the load runs.
            const auto entry = menuEntries[(size_t) k];
            instance.editHistory.performUiEdit ({}, [this, &entry] { instance.presetLibrary.loadPreset (entry); });
        }
    }

    editor.refreshPresetControls();
}

void KVPresetRow::step (int direction)
{
    // Rebuilds first, so menuIds and the selection match the library before stepping.
    editor.refreshPresetControls();
    if (menuIds.size() < 2)
        return;

    const auto it = std::find (menuIds.begin(), menuIds.end(), presetBox.getSelectedId());
    const int category = instance.browserSettings.category;
    if (category != kv::presetfilter::kAllSounds)
    {
        // Within a category: the nearest preset of it before or after the current one in list
        // order; INIT and the presets of other categories are passed over.
        KVFavourites favourites;
        // Favourites are read from storage only when the favourites key is chosen.
        if (category == kv::presetfilter::kFavourites)
            favourites.load();
        const auto under = [&] (size_t position)
        {
            // INIT gives k = -1, so under() rejects it and a category walk never lands on INIT.
            const int k = menuIds[position] - kFirstEntryId;
            return k >= 0 && k < (int) menuEntries.size()
                   && kv::presetfilter::isUnderKey (menuEntries[(size_t) k], category, favourites);
        };
        if (direction < 0)
        {
            if (it == menuIds.end())
                return;
            // The test runs before the decrement, so this visits positions it-1 down to 0. Nothing
            // happens when the selection is not in the list.
            for (auto p = (size_t) (it - menuIds.begin()); p-- > 0;)
                if (under (p))
                    return presetBox.setSelectedId (menuIds[p], juce::sendNotificationSync);
        }
        else
        {
            // With no listed selection (the starred name), the forward walk starts from position
            // 0.
            for (auto p = it == menuIds.end() ? (size_t) 0 : (size_t) (it - menuIds.begin()) + 1; p < menuIds.size(); ++p)
                if (under (p))
                    return presetBox.setSelectedId (menuIds[p], juce::sendNotificationSync);
        }
        return;
    }

    if (direction < 0)
    {
        // For ALL, "<" stops at INIT and does nothing when the selection is not listed.
        if (it == menuIds.end() || it == menuIds.begin())
            return;
        presetBox.setSelectedId (*(it - 1), juce::sendNotificationSync);
    }
    else
    {
        // A selection that is not listed counts as position 0, so ">" moves to the first preset
        // after INIT.
        const size_t p = it == menuIds.end() ? 0 : (size_t) (it - menuIds.begin());
        if (p + 1 >= menuIds.size())
            return;
        // The synchronous notification runs presetBoxChanged(), which performs the load.
        presetBox.setSelectedId (menuIds[p + 1], juce::sendNotificationSync);
    }
}

void KVPresetRow::previousClicked()
{
    // The lamp lights at once through the repaint, and tick() lets it fade.
    prevFlash = kv::panel::kFlashTicks;
    editor.repaint();
    step (-1);
}

void KVPresetRow::nextClicked()
{
    nextFlash = kv::panel::kFlashTicks;
    editor.repaint();
    step (1);
}

void KVPresetRow::initClicked()
{
    initFlash = kv::panel::kFlashTicks;
    editor.repaint();
    instance.editHistory.performUiEdit ({}, [this] { instance.presetLibrary.loadInitPreset(); });
    editor.refreshPresetControls();
}

void KVPresetRow::saveClicked()
{
    saveFlash = kv::panel::kFlashTicks;
    editor.repaint();
    KVPresetDialogs::promptSavePreset (editor);
}

void KVPresetRow::mutateClicked()
{
    // Modifiers are read at the moment of the click.
    kv::mutation::mutate (instance, mutationAmountFor (juce::ModifierKeys::currentModifiers));
    editor.refreshPresetControls();
}

kv::mutation::Amount mutationAmountFor (const juce::ModifierKeys& modifiers)
{
    // Alt, ctrl or command wins over shift, so shift-alt-click is wild.
    if (modifiers.isAltDown() || modifiers.isCtrlDown() || modifiers.isCommandDown())
        return kv::mutation::Amount::wild;
    if (modifiers.isShiftDown())
        return kv::mutation::Amount::medium;
    return kv::mutation::Amount::small;
}

void KVPresetRow::deleteClicked()
{
    deleteFlash = kv::panel::kFlashTicks;
    editor.repaint();
    KVPresetDialogs::deleteCurrentPreset (editor);
}
