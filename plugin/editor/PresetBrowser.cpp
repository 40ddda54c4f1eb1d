/*
 * Shows the preset browser, a card over the editor with a search field, source and category keys,
 * an audition switch, the preset list and load, save and delete buttons. reload copies the
 * library's entries and the favourites. applyFilter narrows them into filteredEntries by source,
 * category and search text, and the list box draws and selects from that vector. selectedRow
 * mirrors the list's selection and decides which buttons are enabled. Selecting a row while
 * auditioning tries the preset through audition; loading makes it final with keep, and cancel
 * brings back the earlier sound. Category and audition are stored on the instance's
 * browserSettings, not in the browser.
 */
#include "PresetBrowser.h"

#include "Fonts.h"
#include "HostKeyboard.h"
#include "LookAndFeel.h"
#include "PluginEditor.h"
#include "PresetDialogs.h"
#include "PresetIdentity.h"

#include <algorithm>
#include <utility>

namespace
{
using Source = kv::PresetSource;
using kv::paletteColour;

// Largest card size; CardGeometry centres a card no bigger than this in any browser size.
constexpr int kCardMaxWidth = 684;
constexpr int kCardMaxHeight = 486;

// Rows: the current mark, the source, the name, the category from x 420 and the favourite star
// in the last pixels.
constexpr int kCategoryColumnX = 420;
// Widest the category text gets in a row and in its header.
constexpr int kCategoryColumnWidth = 118;
// Right-hand band of each row that holds the star; both the click test and the drawing use it, so
// a click on the drawn star is always a hit.
constexpr int kStarZoneWidth = 32;
// Category keys per row in resized; the last key of each row takes what is left.
constexpr int kCategoryKeysPerRow = 6;

namespace filter = kv::presetfilter;

// Short source label in each row; None falls through the switch to "INIT".
juce::String sourceTag (Source source)
{
    switch (source)
    {
        case Source::Factory: return "FAC";
        case Source::User:    return "USR";
        case Source::Legacy:  return "LEG";
        case Source::None:    break;
    }
    return "INIT";
}

// The card and content origin for a browser of size W x H.
struct CardGeometry
{
    // pw and ph are the card's size and px, py its top-left. x0, y0 is where content starts, and
    // cw, ch the content size, clamped at zero. For an 800 x 600 browser: pw = 684 - 64 = 620, ph
    // = 486 - 56 = 430, px = 400 - 310 = 90, py = 300 - 215 = 85, x0 = 108, y0 = 97, cw = 584, ch
    // = 406.
    int pw, ph, px, py, x0, y0, cw, ch;

    CardGeometry (int W, int H)
    {
        pw = std::min (W, kCardMaxWidth) - 64;
        ph = std::min (H, kCardMaxHeight) - 56;
        px = W / 2 - pw / 2;
        py = H / 2 - ph / 2;
        x0 = px + 18;
        y0 = py + 12;
        cw = std::max (0, std::min (W, kCardMaxWidth) - 100);
        ch = std::max (0, std::min (H, kCardMaxHeight) - 80);
    }
};
} // namespace

//==============================================================================
KVPresetBrowser::KVPresetBrowser (KVEditor& e) : editor (e), audition (e.getInstance())
{
    using namespace kv;
    // The browser itself must be able to hold the focus, because it keeps it after a question
    // window closes.
    setWantsKeyboardFocus (true);
    // Not opaque, so the framework paints what lies behind the browser before paint runs.
    setOpaque (false);

    searchBox.setTextToShowWhenEmpty ("SEARCH", paletteColour (kBrowserText, 0x73));
    searchBox.setColour (juce::TextEditor::backgroundColourId, paletteColour (kBrowserBack));
    // The frame of the field with the keyboard is the field's own (KVSearchField): the
    // framework's outlines stay clear.
    searchBox.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000u));
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000u));
    searchBox.setJustification (juce::Justification::centredLeft);
    // Leaves room for the frame KVSearchField draws itself, plus 5 px before the text.
    searchBox.setIndents (KVSearchField::kFrameWidth + 5, 0);
    searchBox.setColour (juce::CaretComponent::caretColourId, paletteColour (kBrowserText));
    searchBox.setColour (juce::TextEditor::textColourId, paletteColour (kBrowserText));
    searchBox.setColour (juce::TextEditor::highlightColourId, paletteColour (kBrowserText, 0x33));
    searchBox.setFont (kv::browserFont (15.0f, false));
    // Each edit of the text filters the list again at once.
    searchBox.onTextChange = [this] { applyFilter(); };
    // The browser hears the field's keys, with origin == &searchBox, and its presses in mouseDown.
    searchBox.addKeyListener (this);
    searchBox.addMouseListener (this, false);
    addAndMakeVisible (searchBox);

    presetList.setModel (this);
    presetList.setRowHeight (27);
    presetList.setMultipleSelectionEnabled (false);
    presetList.setColour (juce::ListBox::backgroundColourId, paletteColour (kBrowserBack));
    presetList.setColour (juce::ListBox::outlineColourId, juce::Colour (0x00000000u));
    presetList.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, paletteColour (kBrowserText, 0x94));
    // Nested: presses, moves and exits over any row reach this browser, so the hover row repaints
    // and rowTriedBySelection is reset.
    presetList.addMouseListener (this, true);
    presetList.addKeyListener (this);
    addKeyListener (this);  // the browser itself holds the focus after a question window closed
    addAndMakeVisible (presetList);

    // Every browser button acts on mouse down and never flips its own toggle state; applyFilter
    // and setAuditioning set the lit states.
    const auto setUp = [this] (KVBrowserButton& button, std::function<void()> action)
    {
        button.setClickingTogglesState (false);
        button.setTriggeredOnMouseDown (true);
        button.onClick = std::move (action);
        addAndMakeVisible (button);
    };
    setUp (loadButton, [this] { loadSelectedPreset(); });
    setUp (saveAsUserButton, [this]
           {
               audition.keep(); // what is saved is what is heard
               KVPresetDialogs::saveAsUserPreset (editor);
           });
    setUp (deleteButton, [this] { deleteSelectedPreset(); });
    setUp (closeButton, [this] { editor.getPresetRow().closeBrowser(); });
    // sourceFilter is read by applyFilter: 0 passes every source, 1 only factory and 2 only user
    // presets.
    setUp (allButton, [this] { sourceFilter = 0; applyFilter(); });
    setUp (factoryButton, [this] { sourceFilter = 1; applyFilter(); });
    setUp (userButton, [this] { sourceFilter = 2; applyFilter(); });
    setUp (auditionButton, [this] { setAuditioning (! isAuditioning()); });
    auditionButton.setTooltip ("While on, selecting a preset loads it and plays one hit");
    // One key per category index; the index is captured so each key selects its own category.
    for (int key = 0; key < filter::kNumCategoryKeys; ++key)
    {
        auto* button = categoryButtons.add (std::make_unique<KVBrowserButton> (filter::keyText (key), 12.0f));
        setUp (*button, [this, key] { setCategory (key); });
    }
    // The switch shows the stored setting from the start, without calling its action.
    auditionButton.setToggleState (isAuditioning(), juce::dontSendNotification);

    // globalFocusChanged then sees every focus move, to take the focus back into the search field.
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // Inside a wrapper frame, keys that reach the frame also come here. windowFrame lets the
    // destructor detach only while that frame still exists.
    if (auto* frame = editor.getTopLevelComponent(); frame != nullptr && frame != &editor)
    {
        windowFrame = frame;
        frame->addKeyListener (this);
    }
}

KVPresetBrowser::~KVPresetBrowser()
{
    // Closed by its own keys the trial was taken back already; going with the editor (the host
    // closed the window), the sound being heard stays, one undo step away from the one before.
    audition.keep();

    // Every listener added in the constructor is removed again, so the desktop, frame, field and
    // list hold no reference to a destroyed browser.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    if (auto* frame = windowFrame.getComponent())
        frame->removeKeyListener (this);
    // Pairs with takeFromHost in focusSearch and hands the keyboard back when the browser goes.
    kv::hostkeyboard::giveBackToHost (editor);
    searchBox.removeMouseListener (this);
    searchBox.removeKeyListener (this);
    presetList.removeKeyListener (this);
    removeKeyListener (this);
    presetList.removeMouseListener (this);
    // Detaching the model keeps the list from calling back into this object during its own
    // teardown.
    presetList.setModel (nullptr);
}

//==============================================================================
void KVPresetBrowser::reload()
{
    // A fresh copy each time, so entries deleted or saved since the last look show up.
    // finishDelete calls this after every delete attempt.
    allEntries = editor.getInstance().presetLibrary.getPresetEntries();
    favourites.load();
    applyFilter();
}

int KVPresetBrowser::getCategory() const noexcept
{
    return editor.getInstance().browserSettings.category;
}

void KVPresetBrowser::setCategory (int key)
{
    // Clamped to the keys that exist: -1 stores 0, and a key past the end stores the last one.
    editor.getInstance().browserSettings.category = juce::jlimit (0, filter::kNumCategoryKeys - 1, key);
    applyFilter();
}

bool KVPresetBrowser::isAuditioning() const noexcept
{
    return editor.getInstance().browserSettings.audition;
}

void KVPresetBrowser::setAuditioning (bool shouldAudition)
{
    editor.getInstance().browserSettings.audition = shouldAudition;
    // No notification, so the button's onClick does not run again.
    auditionButton.setToggleState (shouldAudition, juce::dontSendNotification);
    // The whole browser repaints to show the new state.
    repaint();
}

// Rebuilds filteredEntries from allEntries, then repairs the list's selection and the keys' lit
// states. Each source, category or search change runs it.
void KVPresetBrowser::applyFilter()
{
    filteredEntries.clear();
    const auto query = searchBox.getText().trim().toLowerCase();
    const int category = getCategory();

    for (const auto& entry : allEntries)
    {
        // With sourceFilter 0 neither test drops anything, so legacy entries and entries without a
        // source only show under ALL.
        if (sourceFilter == 1 && entry.source != Source::Factory)
            continue;
        if (sourceFilter == 2 && entry.source != Source::User)
            continue;
        if (! filter::isUnderKey (entry, category, favourites) || ! filter::matchesSearch (entry, query))
            continue;
        filteredEntries.push_back (entry);
    }

    // The list may report a changed selection while it updates; the row kept is decided below,
    // and a selection the filter moves tries no sound.
    const juce::ScopedValueSetter<bool> filtering (selectingForFilter, true);
    // updateContent may report a new selection, which would overwrite selectedRow; the row from
    // before is put back, and the flag makes selectedRowsChanged try no sound meanwhile.
    const int keptRow = selectedRow;
    presetList.updateContent();
    selectedRow = keptRow;

    // The selection is kept by position: the same row, or the last one when the list shrank.
    if (! filteredEntries.empty())
    {
        // Kept by position: row 7 with a list shrunk to 3 rows becomes row 2, and -1 becomes row 0
        // when rows exist.
        selectedRow = juce::jlimit (0, (int) filteredEntries.size() - 1, selectedRow);
        // Selects without scrolling and deselects the rest; the reported change only updates
        // selectedRow and the buttons while filtering.
        presetList.selectRow (selectedRow, true, true);
    }
    else
    {
        selectedRow = -1;
        presetList.deselectAllRows();
    }

    allButton.setToggleState (sourceFilter == 0, juce::dontSendNotification);
    factoryButton.setToggleState (sourceFilter == 1, juce::dontSendNotification);
    userButton.setToggleState (sourceFilter == 2, juce::dontSendNotification);
    for (int key = 0; key < categoryButtons.size(); ++key)
        categoryButtons[key]->setToggleState (key == category, juce::dontSendNotification);

    updateButtonState();
    repaint();
}

void KVPresetBrowser::updateButtonState()
{
    // A row is valid only inside filteredEntries. Delete also needs a user preset, while saving
    // never depends on the selection.
    const bool valid = selectedRow >= 0 && selectedRow < (int) filteredEntries.size();
    loadButton.setEnabled (valid);
    deleteButton.setEnabled (valid && filteredEntries[(size_t) selectedRow].source == Source::User);
    saveAsUserButton.setEnabled (true);
}

void KVPresetBrowser::loadSelectedPreset()
{
    // With no row selected, or a stale index after filtering, loading does nothing.
    if (selectedRow < 0 || selectedRow >= (int) filteredEntries.size())
        return;

    // The sounds tried before and this one are one undo step, from the sound before the first.
    const auto entry = filteredEntries[(size_t) selectedRow];
    // Tried and then kept, so earlier trials and this load come back as one undo step; on failure
    // only a dialog shows and the sound being heard stays.
    if (audition.tryPreset (entry, false))
    {
        audition.keep();
        showLoaded();
    }
    else
    {
        KVPresetDialogs::showLoadFailed (entry.name);
    }
}

// Trials a row without keeping it, so Escape or cancelTrial can still take it back. Out-of-range
// rows are ignored.
void KVPresetBrowser::tryRow (int row)
{
    if (row < 0 || row >= (int) filteredEntries.size())
        return;

    const auto entry = filteredEntries[(size_t) row];
    if (audition.tryPreset (entry, true))
        showLoaded();
    else
        KVPresetDialogs::showLoadFailed (entry.name);
}

// Nothing is being tried, so nothing is restored or refreshed.
void KVPresetBrowser::cancelTrial()
{
    if (! audition.isTrying())
        return;
    audition.cancel();
    showLoaded();
}

// After any change of sound the editor's preset row and the whole panel are redrawn.
void KVPresetBrowser::showLoaded()
{
    editor.refreshPresetControls();
    editor.repaint();
}

// True only in the last kStarZoneWidth pixels of a row: for a 584 px row, x from 552 to 583.
bool KVPresetBrowser::isOnFavouriteMark (int x, int rowWidth) noexcept
{
    return x >= rowWidth - kStarZoneWidth && x < rowWidth;
}

bool KVPresetBrowser::isFavourite (int row) const
{
    // Out-of-range rows count as unmarked, so callers need no check of their own.
    return row >= 0 && row < (int) filteredEntries.size() && favourites.contains (filteredEntries[(size_t) row]);
}

void KVPresetBrowser::toggleFavourite (int row)
{
    if (row < 0 || row >= (int) filteredEntries.size())
        return;

    // The file is read again first: another instance may have marked sounds meanwhile.
    favourites.load();
    // A failed toggle leaves the list as it was and only reports the failure.
    if (! favourites.toggle (filteredEntries[(size_t) row]))
    {
        KVPresetDialogs::showFavouritesFailed();
        return;
    }
    // Under FAVOURITES an unmarked sound leaves the list.
    if (getCategory() == filter::kFavourites)
        applyFilter();
    else
        presetList.repaintRow (row);
}

// Asks before deleting. The answer arrives later through the callback, so the entry is copied now
// and the browser may be gone by then.
void KVPresetBrowser::deleteSelectedPreset()
{
    if (selectedRow < 0 || selectedRow >= (int) filteredEntries.size())
        return;

    const auto entry = filteredEntries[(size_t) selectedRow];
    auto question = KVPresetDialogs::deleteQuestion (KVPresetDialogs::browserDeleteMessage (entry.name));
    question.returnFocusTo = this;
    // The safe pointer turns to null if the browser is destroyed before the answer, and the
    // callback then does nothing.
    juce::Component::SafePointer<KVPresetBrowser> safeBrowser (this);
    KVPresetDialogs::presenter().ask (question,
                                      [safeBrowser, entry] (int result)
                                      {
                                          // Only an answer of 1 deletes; any other answer leaves
                                          // the file alone.
                                          if (result == 1)
                                              if (auto* browser = safeBrowser.getComponent())
                                                  browser->finishDelete (entry);
                                      });
}

void KVPresetBrowser::finishDelete (const kv::PresetEntry& entry)
{
    auto& instance = editor.getInstance();
    // The sanitised name decides the checks below; an empty name or "Init" is never deleted.
    const auto clean = KVPresetLibrary::sanitisePresetName (entry.name);

    // The file is touched last: the source and name checks short-circuit before
    // deleteUserPresetFile runs.
    const bool deleted = entry.source == Source::User && clean.isNotEmpty() && clean != "Init"
                         && KVPresetDialogs::deleteUserPresetFile (entry.file);

    if (deleted)
    {
        // The sound being tried is gone: the sound from before comes back, and "Init" only when
        // that was the deleted preset too.
        if (audition.isTrying() && isCurrentPreset (entry))
            audition.cancel();
        // The current preset is replaced when it was the deleted one, and the host hears that the
        // preset list changed.
        KVPresetDialogs::replaceDeletedCurrentPreset (instance, entry.file, clean);
        KVPresetDialogs::notifyHostOfPresetListChange (instance);
    }
    else
    {
        KVPresetDialogs::showDeleteFailed (entry.name);
    }

    // Both outcomes refresh the preset row and re-read the library, so the list matches what is on
    // disk.
    editor.refreshPresetControls();
    reload();
}

bool KVPresetBrowser::isCurrentPreset (const kv::PresetEntry& entry) const
{
    // Compares with the current preset read from the instance each time; every painted row calls
    // this.
    return kv::presetui::isCurrentEntry (entry, kv::presetui::readCurrentPreset (editor.getInstance()));
}

// Repaints the search field, whose frame shows whether it has the keyboard. Focus landing on the
// editor itself moves on into the field while the browser shows and no modal window is up.
void KVPresetBrowser::globalFocusChanged (juce::Component* focusedComponent)
{
    searchBox.repaint();

    if (focusedComponent == &editor && isShowing() && juce::Component::getCurrentlyModalComponent() == nullptr)
        searchBox.grabKeyboardFocus();
}

// One handler for the search field, the list, the browser and the host frame; origin says where
// the key came from. Return and Escape are handled first from any origin.
bool KVPresetBrowser::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    const int code = key.getKeyCode();
    const bool inSearch = origin == &searchBox;

    if (code == juce::KeyPress::returnKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        loadSelectedPreset();
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        // Nothing of this object may be used after closeBrowser, so it returns at once.
        editor.getPresetRow().closeBrowser();  // the browser is gone after this
        return true;
    }
    // Command+Z from any origin goes to the editor, which closes the browser and undoes.
    if (key.getModifiers().isCommandDown() && juce::CharacterFunctions::toUpperCase (key.getTextCharacter()) == 'Z')
        return editor.keyPressed (key);  // undo: closes the browser and undoes

    if (inSearch)
    {
        // Down leaves the field for the list and selects the kept row, clamped: selectedRow -1
        // selects row 0.
        if (code == juce::KeyPress::downKey && ! filteredEntries.empty())
        {
            presetList.selectRow (juce::jlimit (0, (int) filteredEntries.size() - 1, selectedRow), true, true);
            presetList.grabKeyboardFocus();
            return true;
        }
        return false;  // the search field's own keys
    }

    // From the list (or the browser itself): Up on the first row goes back to the search;
    // typing goes to the search.
    if (code == juce::KeyPress::upKey && origin == &presetList && presetList.getSelectedRow() <= 0)
    {
        // Up on the first row, or with no row selected (-1), returns to the search field.
        searchBox.grabKeyboardFocus();
        return true;
    }
    const auto character = key.getTextCharacter();
    // Printable characters below DEL (127), typed without Command or Control, count as typing into
    // the search.
    const bool typing = character >= ' ' && character != 127 && ! key.getModifiers().isCommandDown()
                        && ! key.getModifiers().isCtrlDown();
    if (typing || code == juce::KeyPress::backspaceKey)
    {
        // The keyboard is taken from the host before the field is edited, so later keys reach it
        // directly.
        focusSearch();
        searchBox.moveCaretToEnd();
        if (typing)
            searchBox.insertTextAtCaret (juce::String::charToString (character));
        else
            searchBox.setText (searchBox.getText().dropLastCharacters (1), true);
        return true;
    }
    return false;
}

//==============================================================================
void KVPresetBrowser::mouseMove (const juce::MouseEvent&)
{
    // Rows read the mouse position while painting, so every move repaints the list to move the
    // hover highlight.
    presetList.repaint();
}

void KVPresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    // A click on the search field: the field's own press asked for the focus already, which the
    // framework grants only to a window holding the window system's focus.
    if (e.eventComponent == &searchBox)
    {
        focusSearch();
        return;
    }
    // Comes after the row's own press: a selection it made has been tried already.
    rowTriedBySelection = false;
}

// Takes the keyboard from the host, then grabs the focus; mouseDown and typed keys both start the
// search this way.
void KVPresetBrowser::focusSearch()
{
    kv::hostkeyboard::takeFromHost (editor);
    searchBox.grabKeyboardFocus();
}

// Keys the panel passes on. Command keys and Escape stay the panel's, so they are turned down
// here.
bool KVPresetBrowser::keyFromPanel (const juce::KeyPress& key)
{
    // The undo key and Escape are the panel's own (both close the browser; undo undoes).
    if (key.getModifiers().isCommandDown() || key.getKeyCode() == juce::KeyPress::escapeKey)
        return false;
    // Handled as if the browser itself had the key, so the search-field branch is skipped.
    return keyPressed (key, this);
}

void KVPresetBrowser::mouseExit (const juce::MouseEvent&)
{
    presetList.repaint();
}

// The browser's own key handling: Return loads, Escape closes and every other key goes to the
// editor.
bool KVPresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
    {
        loadSelectedPreset();
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        editor.getPresetRow().closeBrowser();
        return true;
    }
    // Everything else is the editor's (the undo key closes the browser and undoes).
    auto& owner = editor;
    return owner.keyPressed (key);
}

// Draws the dimmed background, the card, title, preset count, labels and rules. It uses the
// rectangles resized stored (findRow, sourceRow, headers, listArea, buttonRow), so it needs a
// resized first.
void KVPresetBrowser::paint (juce::Graphics& g)
{
    using namespace kv;
    const int W = getWidth(), H = getHeight();
    const CardGeometry card (W, H);

    g.fillAll (juce::Colour (0x99050403u));

    g.setColour (paletteColour (kBrowserBack));
    g.fillRoundedRectangle ((float) card.px, (float) card.py, (float) card.pw, (float) card.ph, 7.0f);
    g.setColour (paletteColour (kBrowserBezel, 0xd1));
    g.drawRoundedRectangle ((float) card.px + 0.5f, (float) card.py + 0.5f, (float) card.pw - 1.0f, (float) card.ph - 1.0f,
                            7.0f, 1.0f);

    const int x0 = card.x0, y0 = card.y0, cw = card.cw;

    g.setColour (paletteColour (kBrowserText));
    g.setFont (kv::browserFont (17.0f, true));
    // Title width follows the card and stays clear of the header's buttons; it never goes below
    // zero.
    g.drawText ("PULSKAR-16 / SOUND ARCHIVE", juce::Rectangle<int> (x0, y0, std::max (0, std::min (W, kCardMaxWidth) - 192), 28),
                juce::Justification::centredLeft, false);

    g.setColour (paletteColour (kBrowserText, 0xb8));
    g.setFont (kv::browserFont (12.0f, false));
    // Right-aligned count that ends 8 px left of the audition switch (x - 101 + 93).
    g.drawText (juce::String ((int) filteredEntries.size()) + " PRESETS", juce::Rectangle<int> (auditionButton.getX() - 101, y0, 93, 28),
                juce::Justification::centredRight, false);

    g.setColour (paletteColour (kBrowserText, 0x52));
    // Rule under the header, 44 px below the card's top.
    g.fillRect (x0, card.py + 44, cw, 1);

    g.setColour (paletteColour (kBrowserText, 0xd1));
    g.setFont (kv::browserFont (13.0f, true));
    g.drawText ("FIND", juce::Rectangle<int> (findRow.getX(), findRow.getY(), 74, findRow.getHeight()),
                juce::Justification::centredLeft, false);
    g.drawText ("SOURCE", juce::Rectangle<int> (sourceRow.getX(), sourceRow.getY(), 74, sourceRow.getHeight()),
                juce::Justification::centredLeft, false);

    g.setColour (paletteColour (kBrowserText, 0x29));
    g.fillRect (x0, findRow.getBottom() + 3, cw, 1);
    g.fillRect (x0, sourceRow.getBottom() + 3, cw, 1);

    g.setColour (paletteColour (kBrowserText, 0xb8));
    g.setFont (kv::browserFont (12.0f, true));
    g.drawText ("SOURCE", sourceHeader, juce::Justification::centredLeft, false);
    g.drawText ("PRESET", presetHeader, juce::Justification::centredLeft, false);
    g.drawText ("CATEGORY", categoryHeader, juce::Justification::centredLeft, false);

    g.setColour (paletteColour (kBrowserText, 0x52));
    g.fillRect (x0, listArea.getBottom(), cw, 1);
    g.fillRect (x0, buttonRow.getY() - 5, cw, 1);
}

// Lays out the content rectangle from the top down: header, find row, source row, category keys
// and column headers. The button row is taken from the bottom, and the list gets what remains.
void KVPresetBrowser::resized()
{
    const CardGeometry card (getWidth(), getHeight());
    const int px = card.px, cw = card.cw;
    juce::Rectangle<int> area (card.x0, card.y0, cw, card.ch);

    auto header = area.removeFromTop (28);
    // Close takes up to 74 px at the right and audition up to 112 px, after an 8 px gap.
    closeButton.setBounds (header.removeFromRight (std::min (cw, 74)));
    header.removeFromRight (8);
    auditionButton.setBounds (header.removeFromRight (std::min (header.getWidth(), 112)));

    area.removeFromTop (8);
    findRow = area.removeFromTop (30);
    // The field starts 76 px into the content (x0 = px + 18), leaving room for the FIND label. Its
    // right edge meets the content's: for px 90 and cw 584 it runs from 184 for 508 px.
    searchBox.setBounds (px + 94, findRow.getY() + 1, std::max (0, cw - 76), std::max (2, findRow.getHeight()) - 2);

    area.removeFromTop (8);
    sourceRow = area.removeFromTop (30);
    {
        juce::Rectangle<int> filters (px + 94, sourceRow.getY(), std::max (0, cw - 76), sourceRow.getHeight());
        // Three source keys over the same span as the field. For cw 584, q = 165: ALL and FACTORY
        // take 165 each, and USER takes the rest, 508 - 342 = 166.
        const int q = (std::max (cw, 76) - 88) / 3;
        allButton.setBounds (filters.removeFromLeft (q));
        filters.removeFromLeft (6);
        factoryButton.setBounds (filters.removeFromLeft (q));
        filters.removeFromLeft (6);
        userButton.setBounds (filters);
    }

    // The category keys: two rows of six across the card.
    area.removeFromTop (8);
    // Two rows of 22 px with a 4 px gap between them.
    categoryRows = area.removeFromTop (48);
    {
        constexpr int gap = 6;
        // For cw 584: (584 - 30) / 6 = 92 px per key. The last key of a row takes the remainder,
        // 584 - 5 x 98 = 94, so rows end flush.
        const int keyWidth = std::max (0, (cw - (kCategoryKeysPerRow - 1) * gap) / kCategoryKeysPerRow);
        auto rows = categoryRows;
        for (int first = 0; first < categoryButtons.size(); first += kCategoryKeysPerRow)
        {
            auto row = rows.removeFromTop (22);
            rows.removeFromTop (4);
            for (int key = first; key < std::min (first + kCategoryKeysPerRow, categoryButtons.size()); ++key)
            {
                // The last key of a row, or the very last key, takes the rest of the row.
                const bool last = key == first + kCategoryKeysPerRow - 1 || key == categoryButtons.size() - 1;
                categoryButtons[key]->setBounds (last ? row : row.removeFromLeft (keyWidth));
                row.removeFromLeft (gap);
            }
        }
    }

    area.removeFromTop (6);
    const auto headerBand = area.removeFromTop (22);
    // Header columns follow the rows' x positions measured from the list's left (x0): the source
    // tag at 24 (px + 42 = x0 + 24), the name at 100 and the category at 420, each narrowed on a
    // small card.
    const int sourceColumn = std::min (cw, 100);
    sourceHeader = { px + 42, headerBand.getY(), std::max (0, sourceColumn - 24), headerBand.getHeight() };
    const int categoryColumn = std::min (cw, kCategoryColumnX);
    presetHeader = { card.x0 + sourceColumn, headerBand.getY(), categoryColumn - sourceColumn, headerBand.getHeight() };
    categoryHeader = { card.x0 + categoryColumn, headerBand.getY(), std::max (0, std::min (kCategoryColumnWidth, cw - categoryColumn)),
                       headerBand.getHeight() };

    // The buttons get the bottom 34 px; the list takes the rest less 9 px, where paint draws a
    // rule.
    buttonRow = area.removeFromBottom (34);
    listArea = area.withTrimmedBottom (9);
    presetList.setBounds (listArea);

    {
        auto row = buttonRow;
        // Load and save take a third each; delete takes what is left after integer division.
        const int t = cw / 3;
        loadButton.setBounds (row.removeFromLeft (t));
        saveAsUserButton.setBounds (row.removeFromLeft (t));
        deleteButton.setBounds (row);
    }

    // The buttons were just re-bounded, so their enabled states are set again.
    updateButtonState();
}

//==============================================================================
int KVPresetBrowser::getNumRows()
{
    // The list has exactly the filtered entries; selectedRow indexes the same vector.
    return (int) filteredEntries.size();
}

void KVPresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    using namespace kv;
    // A row index the list asks for after filteredEntries shrank draws nothing.
    if (row < 0 || row >= (int) filteredEntries.size())
        return;

    const auto& entry = filteredEntries[(size_t) row];
    bool hot = false;

    if (rowIsSelected)
    {
        g.setColour (paletteColour (kBrowserHighlight));
        g.fillRect (0, 0, width, height);
    }
    else
    {
        // Hover is worked out from the mouse position here, because the list reports no hover per
        // row.
        if (presetList.isMouseOver (true))
        {
            const auto mouse = presetList.getMouseXYRelative();
            hot = presetList.getRowContainingPosition (mouse.x, mouse.y) == row;
        }
        if (hot)
        {
            g.setColour (paletteColour (kBrowserText, 0x17));
            g.fillRect (0, 0, width, height);
            g.setColour (paletteColour (kBrowserText, 0x57));
            g.drawRect (0, 0, width, height, 1);
        }
        g.setColour (paletteColour (kBrowserText, 0x1a));
        g.fillRect (0, height - 1, width, 1);
    }

    // A dot marks the preset that is current on the instance, selected or not.
    if (isCurrentPreset (entry))
    {
        g.setColour (paletteColour (rowIsSelected ? kBrowserBack : kBrowserHot));
        g.fillEllipse (9.0f, (float) (height / 2 - 3), 6.0f, 6.0f);
    }

    g.setFont (kv::browserFont (12.0f, true));
    g.setColour (rowIsSelected ? paletteColour (kBrowserBack, 0xd1) : paletteColour (kBrowserText, 0xb8));
    g.drawText (sourceTag (entry.source), juce::Rectangle<int> (24, 0, 70, height), juce::Justification::centredLeft, false);

    g.setFont (kv::browserFont (14.0f, false));
    g.setColour (paletteColour (rowIsSelected ? kBrowserBack : hot ? kBrowserHot : kBrowserText));
    // The name runs from x 100 up to the category column less 6, or the star zone. For a 584 px
    // row that is min(552, 414) - 100 = 314 px, and the text is squashed to fit.
    g.drawText ((rowIsSelected ? ">> " : "   ") + entry.name,
                juce::Rectangle<int> (100, 0, std::max (0, std::min (width - kStarZoneWidth, kCategoryColumnX - 6) - 100), height),
                juce::Justification::centredLeft, true);

    g.setFont (kv::browserFont (12.0f, true));
    g.setColour (rowIsSelected ? paletteColour (kBrowserBack, 0xd1) : paletteColour (kBrowserText, 0xb8));
    // Category from x 420 for up to 118 px, stopping before the star zone: for width 584, min(118,
    // 132) = 118.
    g.drawText (filter::shownCategory (entry),
                juce::Rectangle<int> (kCategoryColumnX, 0, std::max (0, std::min (kCategoryColumnWidth, width - kStarZoneWidth - kCategoryColumnX)), height),
                juce::Justification::centredLeft, true);

    // The favourite mark: a filled star, or the outline of one to click.
    juce::Path star;
    // A five-pointed star centred in the star zone, radii 2.8 and 6.5.
    star.addStar ({ (float) width - kStarZoneWidth / 2.0f, (float) height / 2.0f }, 5, 2.8f, 6.5f);
    if (favourites.contains (entry))
    {
        g.setColour (paletteColour (rowIsSelected ? kBrowserBack : kBrowserHot));
        g.fillPath (star);
    }
    else
    {
        g.setColour (rowIsSelected ? paletteColour (kBrowserBack, 0x8c) : paletteColour (kBrowserText, 0x57));
        g.strokePath (star, juce::PathStrokeType (1.0f));
    }
}

// A double click loads the row under it even if the selection says otherwise.
void KVPresetBrowser::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    selectedRow = row;
    loadSelectedPreset();
}

// selectedRow follows every reported change. A sound is tried only outside a filter pass, with a
// row selected and audition on.
void KVPresetBrowser::selectedRowsChanged (int lastRowSelected)
{
    selectedRow = lastRowSelected;
    updateButtonState();
    if (selectingForFilter || lastRowSelected < 0 || ! isAuditioning())
        return;

    // A click on a row's star marks the sound and tries nothing.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() && presetList.isMouseOver (true)
        && isOnFavouriteMark (presetList.getMouseXYRelative().x, presetList.getVisibleRowWidth()))
        return;

    tryRow (lastRowSelected);
    // Tells listBoxItemClicked for this same press that the row was tried already. The browser's
    // mouseDown clears it after the row's own press.
    rowTriedBySelection = true;
}

void KVPresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // Reads and clears the flag in one step, so a press is never counted twice.
    const bool tried = std::exchange (rowTriedBySelection, false);
    if (isOnFavouriteMark (e.x, presetList.getVisibleRowWidth())) // the row's own position: rows are that wide
    {
        toggleFavourite (row);
        return;
    }
    // Another click on the row being tried plays it again; the second click of a double click
    // loads it instead.
    if (! tried && isAuditioning() && e.getNumberOfClicks() == 1 && row == selectedRow)
        tryRow (row);
}

// Return in the list loads the selected row, the same as the load button.
void KVPresetBrowser::returnKeyPressed (int)
{
    loadSelectedPreset();
}
