#pragma once

// KVPresetBrowser: the full-window preset browser overlay, a light card on the dimmed panel that
// lists every preset (factory, user and legacy folders) with a search field over names and tags, a
// source filter (ALL, FACTORY, USER), the category keys (all sounds, the ten categories, the
// favourites), a favourite mark on every row and the buttons LOAD, SAVE AS USER, DELETE, AUDITION
// and CLOSE. Opened by the preset box's "Browse Presets..." item; CLOSE, Escape and the undo key
// close it.
//
// While AUDITION is on (the default), selecting a row with the mouse or the arrow keys loads its
// sound and plays one hit of it; closing brings back the sound that was there before, and LOAD
// (Return, a double click) keeps the selected sound as one undo step.

#include "../state/Instance.h"
#include "../state/Favourites.h"
#include "../state/PresetAudition.h"
#include "BrowserControls.h"
#include "PresetFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class KVEditor;

class KVPresetBrowser : public juce::Component,
                        public juce::ListBoxModel,
                        private juce::FocusChangeListener,
                        private juce::KeyListener
{
public:
    explicit KVPresetBrowser (KVEditor& editor);
    ~KVPresetBrowser() override;

    void reload();
    void applyFilter();
    void updateButtonState();
    void loadSelectedPreset();
    void deleteSelectedPreset();

    // The category key (kv::presetfilter) whose sounds are listed; remembered by the processor.
    void setCategory (int key);
    int getCategory() const noexcept;
    void setAuditioning (bool shouldAudition);
    bool isAuditioning() const noexcept;

    // Loads the entry of a row the user selected as the sound on trial, with one hit.
    void tryRow (int row);
    // Whether a sound is on trial, and bringing back the one from before (closing does this).
    bool isTrying() const noexcept { return audition.isTrying(); }
    void cancelTrial();

    // The favourite mark of a row: its star at the row's right end, a click on it toggles it.
    void toggleFavourite (int row);
    bool isFavourite (int row) const;
    static bool isOnFavouriteMark (int x, int rowWidth) noexcept;
    // The colour of the frame the browser draws around the search field while it has the keyboard.
    static juce::Colour searchFrameColour() { return KVSearchField::frameColour(); }

    // ----- juce::Component ----------------------------------------------------------------------
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // ----- juce::ListBoxModel -------------------------------------------------------------------
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    // Return on the focused list loads the selected row, as Return on the browser does.
    void returnKeyPressed (int lastRowSelected) override;

    // A key that reached the panel while the browser is open (the host handed it down to the
    // panel's window, whose focus stayed on the panel): typing goes to the search, Return loads.
    bool keyFromPanel (const juce::KeyPress& key);

    // The search field takes the keyboard, from the host's window too when the panel is embedded
    // in one (a click on it, the browser opening); closing the browser gives it back.
    void focusSearch();

    // ----- members ------------------------------------------------------------------------------
    KVEditor& editor;
    KVSearchField searchBox;
    juce::ListBox presetList;
    KVBrowserButton loadButton { "LOAD" }, saveAsUserButton { "SAVE AS USER" }, deleteButton { "DELETE" },
        closeButton { "CLOSE" }, allButton { "ALL" }, factoryButton { "FACTORY" }, userButton { "USER" },
        auditionButton { "AUDITION" };
    juce::OwnedArray<KVBrowserButton> categoryButtons; // one per category key, in key order
    std::vector<kv::PresetEntry> allEntries;
    std::vector<kv::PresetEntry> filteredEntries;
    juce::Rectangle<int> findRow, sourceRow, categoryRows, listArea, buttonRow, sourceHeader, presetHeader, categoryHeader;
    int sourceFilter = 0;  // 0 all, 1 factory, 2 user
    int selectedRow = 0;   // index into filteredEntries, -1 = none

private:
    // While the browser is open it keeps the keyboard: when the window gets the focus back (after
    // a question window closed, say) the framework hands it to the editor, which would take
    // Escape and Return from the browser.
    void globalFocusChanged (juce::Component* focusedComponent) override;

    // The keyboard drives the browser from wherever its focus is: typing goes to the search,
    // Down moves from the search into the list, Return loads, Escape closes, and the editor's
    // undo key still closes the browser and undoes (keys of the search field and the list).
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    // Removes a user preset's file after the question was answered with "Delete".
    void finishDelete (const kv::PresetEntry& entry);
    bool isCurrentPreset (const kv::PresetEntry& entry) const;
    void showLoaded();

    KVFavourites favourites;
    KVPresetAudition audition;
    // The window's outermost component (the host's frame of the panel) hands its keys to the
    // browser too: keys a host sends down to the window arrive there when nothing has the focus.
    juce::Component::SafePointer<juce::Component> windowFrame;
    bool selectingForFilter = false; // the filter moves the selection: no sound is tried
    bool rowTriedBySelection = false; // the press that selected a row tried it already

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVPresetBrowser)
};
