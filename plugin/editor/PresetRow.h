#pragma once

// The preset row along the bottom of the panel: the invisible preset box over the display window
// (its pop-up lists every preset by folder, plus "Browse Presets..." and "Save As User..."), the
// display text, the keys MUTATE, "<", ">", SAVE, DELETE and INIT with their lamps, and the preset
// browser and save dialog the row opens. Every preset load from the row is one undoable edit, and
// so is a mutation: MUTATE moves the sound a small step (click), a medium one (shift-click) or a
// wild one (alt- or ctrl-click) away.
//
// The row is a box of its own on the panel, holding its keys; it draws nothing itself (the
// panel's paint pass draws the display and the lamps from describe()).

#include "../state/Instance.h"
#include "../sound/Mutation.h"
#include "Controls.h"
#include "PanelChanges.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

class KVEditor;
class KVPresetBrowser;

// The amount of a mutate click: shift for medium, alt or ctrl (command) for wild.
kv::mutation::Amount mutationAmountFor (const juce::ModifierKeys& modifiers);

class KVPresetRow : public juce::Component
{
public:
    // Item ids of the preset box besides the INIT item (1) and the entries (2, 3, ...).
    static constexpr int kNameWithStarId = 990001;
    static constexpr int kBrowseId = 990002;
    static constexpr int kSaveAsUserId = 990003;
    static constexpr int kInitId = 1;
    static constexpr int kFirstEntryId = 2;

    enum class Key
    {
        previous,
        next,
        save,
        remove,  // DELETE
        init,
        mutate
    };

    explicit KVPresetRow (KVEditor& editor);
    ~KVPresetRow() override;

    // Places the row and its keys for a panel of this size (and an open browser over all of it).
    void layout (int width, int height);

    // Rebuilds the preset box, the display text and the DELETE enablement from the processor.
    void refresh();
    // One tick of the panel: follows a preset the host or an undo loaded, fades the lamps.
    void tick();

    // The display window and the keys' lamps.
    void describe (kv::panel::PanelFace& face, int width, int height) const;

    // Handlers (also what the box and the keys run). "<" and ">" step through the presets of the
    // category chosen in the browser (all of them, with INIT first, when it is ALL).
    void presetBoxChanged();
    void previousClicked();
    void nextClicked();
    void initClicked();
    void saveClicked();
    void deleteClicked();
    void mutateClicked();

    // The browser over the whole panel: open() opens it (or re-reads an open one) and gives it the
    // keyboard; close() brings back the sound from before a sound that was being tried, then
    // destroys the browser (nothing of it may be touched afterwards). True when a sound was
    // being tried.
    void openBrowser();
    bool closeBrowser();
    KVPresetBrowser* getBrowser() const noexcept { return browser.get(); }

    // The save dialog, while it is open.
    juce::FileChooser& makeFileChooser (const juce::String& title, const juce::File& initialFile);
    void dropFileChooser() { fileChooser.reset(); }
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    KVComboBox& getBox() noexcept { return presetBox; }
    juce::Button& key (Key which);
    int getFlash (Key which) const;
    void setFlash (Key which, int ticks = kv::panel::kFlashTicks);

    const juce::String& getDisplayText() const noexcept { return displayText; }
    // The box's entries and the ids of its items in list order (INIT first).
    const std::vector<kv::PresetEntry>& getMenuEntries() const noexcept { return menuEntries; }
    const std::vector<int>& getMenuIds() const noexcept { return menuIds; }

    // The display window's text: prefix, index with three digits, two blanks, name, " *" when
    // modified ("INIT 000  Init", "FAC 010  Snare", "USR 014  Kick *"). The index is the place of
    // the current preset's file in the list (of its name when no file is known).
    static juce::String composeDisplayText (const std::vector<kv::PresetEntry>& entries,
                                            const juce::String& name, kv::PresetSource source,
                                            bool modified, const juce::String& file = {});

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    int* flashCounter (Key which);
    void step (int direction);

    KVEditor& editor;
    KVInstance& instance;

    // The preset menu's look: the panel's, opening at the menu's own commands (below).
    std::unique_ptr<juce::LookAndFeel> presetMenuLook;
    KVComboBox presetBox { KVComboBox::PresetChoice };
    KVTextButton prevPresetButton { "<", 1 }, nextPresetButton { ">", 1 }, savePresetButton { "SAVE", 1 },
                 deletePresetButton { "DELETE", 1 }, initPresetButton { "INIT", 1 }, mutateButton { "MUTATE", 1 };

    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<KVPresetBrowser> browser;

    std::vector<kv::PresetEntry> menuEntries;
    std::vector<int> menuIds;
    juce::String shownName;
    bool shownModified = false;
    bool refreshing = false;
    juce::String displayText { "INIT 000  Init" };
    int prevFlash = 0, nextFlash = 0, saveFlash = 0, deleteFlash = 0, initFlash = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVPresetRow)
};
