#pragma once

// The edit history (one undo step per gesture of the editor) and the one-value step clipboard.
//
// Snapshots are captured outside the history's lock (they read the preset identity under its own
// lock), so the two locks are never nested; the history's lock only guards moving the pending
// snapshot, the entries and the clipboard.

#include "PresetLibrary.h"
#include "StateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class KVInstance;

class KVEditHistory
{
public:
    struct UiValue
    {
        juce::String id;
        float value = 0.0f;
    };
    using UiChange = UiValue;

    struct UiSnapshot
    {
        std::vector<UiValue> values;
        kv::PresetIdentity identity;
        KVStateDocument::RootAttributes rootAttributes; // a preset's category and tags
        juce::int64 fingerprint = 0;
        bool pageBInitialised = false;
        bool chainMode = false;
        int editPage = 0;
        juce::uint64 generation = 0;
    };

    struct UiUndoEntry
    {
        std::vector<UiChange> changes;
        UiSnapshot before;
        bool restoreIdentity = false;
        size_t byteSize = 0;
    };

    explicit KVEditHistory (KVInstance& owner) : instance (owner) {}

    // An edit starts before the editor changes anything and ends after; what changed in between
    // (limited to `ids` when given) is one undo step.
    void beginUiEdit (const juce::StringArray& ids);
    void endUiEdit();
    void performUiEdit (const juce::StringArray& ids, const std::function<void()>& action);
    // Records what changed since `before` (a snapshot taken earlier, limited to `ids` when given)
    // as one undo step: an edit whose start was kept aside, such as sounds tried out in the
    // preset browser before one was chosen. Nothing is recorded when the history was cleared
    // since, or when nothing changed.
    void recordUiEditSince (UiSnapshot before, const juce::StringArray& ids = {});
    void undoLastUiEdit();
    void clearUiHistory();
    size_t getNumUndoEntries() const;
    // Counts the clears: a snapshot of another generation belongs to a history that is gone.
    juce::uint64 getGeneration() const noexcept { return historyGeneration.load(); }

    // Whether an edit is open and limited to a list that holds `id` (the choice boxes close their
    // own edit when their selection changes, and only their own).
    bool isUiEditPendingFor (const juce::String& id) const;

    // The step clipboard: one value of a step knob, pasted onto a knob of the same kind.
    static int sequencerValueKind (const juce::String& id);
    bool copySequencerValue (const juce::String& id);
    bool pasteSequencerValue (const juce::String& id);

    // Every parameter's value, the preset identity, the page flags and the history's generation.
    UiSnapshot captureUiSnapshot();

private:

    KVInstance& instance;

    mutable juce::CriticalSection historyLock;
    std::unique_ptr<UiSnapshot> pendingSnapshot;
    juce::StringArray pendingIds;
    std::vector<UiUndoEntry> undoEntries;
    size_t historyBytes = 0;
    std::atomic<juce::uint64> historyGeneration { 0 };
    juce::String clipboardId;
    float clipboardValue = 0.0f;
};
