/*
 * Records one undo step per editor gesture by comparing two snapshots of every ranged parameter,
 * the preset identity, the kept root attributes and the sequencer page flags. beginUiEdit parks a
 * "before" snapshot as pending. endUiEdit takes it back and passes it to recordUiEditSince, which
 * captures an "after" snapshot, keeps the old values of the parameters that differ, and trims the
 * oldest entries past the count and byte limits. undoLastUiEdit pops the newest entry and writes
 * those values back. A generation counter, bumped by clearUiHistory, voids snapshots and entries
 * taken before a clear.
 */
#include "EditHistory.h"
#include "Instance.h"
#include "StateInternals.h"

#include <cmath>

namespace
{
constexpr size_t kMaxUndoEntries = 100;
constexpr size_t kMaxHistoryBytes = 8388608;

// Estimated memory of an entry, checked against kMaxHistoryBytes: a fixed base, a charge per
// reserved slot of changes, and the UTF-8 size of each kept string. before.values is already
// emptied when this runs, so it adds nothing.
size_t accountedBytes (const KVEditHistory::UiUndoEntry& entry)
{
    size_t bytes = 112 + 16 * entry.changes.capacity();
    for (const auto& change : entry.changes)
        bytes += change.id.getNumBytesAsUTF8();
    bytes += entry.before.identity.name.getNumBytesAsUTF8();
    bytes += entry.before.identity.file.getNumBytesAsUTF8();
    for (const auto& [name, value] : entry.before.rootAttributes)
        bytes += name.getNumBytesAsUTF8() + value.getNumBytesAsUTF8();
    return bytes;
}

float currentPlainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

void setPlainValueNotifyingHost (juce::RangedAudioParameter& parameter, float value)
{
    kv::state::setParameterValueExactly (parameter, value);
}
} // namespace

KVEditHistory::UiSnapshot KVEditHistory::captureUiSnapshot()
{
    instance.parameterNotifier.flush();
    UiSnapshot snapshot;
    // The generation is read before the values, so a clear during the capture leaves this snapshot
    // with an older generation and its edit is dropped later.
    snapshot.generation = historyGeneration.load();

    // Straight from the parameters, without the state tree's lock: an edit can end inside a
    // parameter callback (a choice box following its parameter), and a state restore on another
    // thread takes the tree's lock first and the parameters' locks after it.
    const auto& parameters = instance.getParameters();
    snapshot.values.reserve ((size_t) parameters.size());
    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            snapshot.values.push_back ({ ranged->getParameterID(), currentPlainValue (*ranged) });

    snapshot.identity = instance.presetLibrary.identity();
    snapshot.rootAttributes = instance.stateDocument.getKeptRootAttributes();
    snapshot.fingerprint = instance.presetLibrary.getFingerprint();
    const auto& sequencer = instance.engine.sequencer;
    snapshot.pageBInitialised = sequencer.isPageBInitialised();
    snapshot.chainMode = sequencer.isChainMode();
    snapshot.editPage = sequencer.getEditPage();
    return snapshot;
}

void KVEditHistory::beginUiEdit (const juce::StringArray& ids)
{
    // Opening an edit closes any open one first, so the earlier gesture becomes its own step
    // instead of merging into this one.
    endUiEdit();
    auto snapshot = std::make_unique<UiSnapshot> (captureUiSnapshot());

    const juce::ScopedLock lock (historyLock);
    pendingSnapshot = std::move (snapshot);
    pendingIds = ids;
}

void KVEditHistory::endUiEdit()
{
    std::unique_ptr<UiSnapshot> before;
    juce::StringArray ids;
    {
        const juce::ScopedLock lock (historyLock);
        // Moving the snapshot out under the lock lets only one caller record it; a second
        // endUiEdit finds null and records nothing.
        before = std::move (pendingSnapshot);
        ids.swapWith (pendingIds);
        pendingIds.clear();
    }

    if (before != nullptr)
        recordUiEditSince (std::move (*before), ids);
}

void KVEditHistory::recordUiEditSince (UiSnapshot before, const juce::StringArray& ids)
{
    if (before.generation != historyGeneration.load())
        return;

    const auto after = captureUiSnapshot();
    // The check above is a cheap early exit; this one catches a clear that happened while the
    // "after" snapshot was captured.
    if (after.generation != before.generation)
        return;

    UiUndoEntry entry;
    // The identity is restored only for unrestricted edits (empty ids) in which the identity, the
    // page flags or the root attributes changed. Edit page and fingerprint are not compared, but
    // they are restored together with it.
    entry.restoreIdentity = ids.isEmpty()
                            && (before.identity.name != after.identity.name || before.identity.source != after.identity.source
                                || before.identity.file != after.identity.file
                                || before.pageBInitialised != after.pageBInitialised
                                || before.chainMode != after.chainMode || before.rootAttributes != after.rootAttributes);

    // Both snapshots list the parameters in host order; the search starts where the last one ended.
    size_t cursor = 0;
    for (const auto& value : before.values)
    {
        // seqRun is never recorded, so undo never starts or stops the sequencer.
        if ((! ids.isEmpty() && ! ids.contains (value.id)) || value.id == kv::ids::seqRun)
            continue;

        // Circular search from the cursor. With 3 values and cursor 2, n=0 checks index 2 and n=1
        // checks index 0. A match there sets the cursor to (2+1+1)%3 = 1. When the two lists are
        // in the same order, each search hits at n=0. An id missing from "after" gives no change.
        const UiValue* found = nullptr;
        for (size_t n = 0; n < after.values.size() && found == nullptr; ++n)
        {
            const auto& candidate = after.values[(cursor + n) % after.values.size()];
            if (candidate.id == value.id)
            {
                found = &candidate;
                cursor = (cursor + n + 1) % after.values.size();
            }
        }

        // The old value is stored, so undo writes back what the parameter held before the gesture.
        if (found != nullptr && std::abs (found->value - value.value) > 1.0e-8f)
            entry.changes.push_back ({ value.id, value.value });
    }

    if (entry.changes.empty() && ! entry.restoreIdentity)
        return;

    entry.before = std::move (before);
    // Only the changes are needed from here on; shrinking frees the per-parameter list held by the
    // entry.
    entry.before.values.clear();
    entry.before.values.shrink_to_fit();
    entry.byteSize = accountedBytes (entry);

    const juce::ScopedLock lock (historyLock);
    // Rechecked under the lock: a clear between the first check and here would otherwise let a
    // stale entry into the emptied history.
    if (entry.before.generation != historyGeneration.load())
        return;

    historyBytes += entry.byteSize;
    undoEntries.push_back (std::move (entry));

    // The oldest entries are dropped first. An entry larger than the byte limit on its own is
    // dropped too, leaving the list empty.
    while (! undoEntries.empty() && (undoEntries.size() > kMaxUndoEntries || historyBytes > kMaxHistoryBytes))
    {
        historyBytes -= undoEntries.front().byteSize;
        undoEntries.erase (undoEntries.begin());
    }
}

void KVEditHistory::performUiEdit (const juce::StringArray& ids, const std::function<void()>& action)
{
    beginUiEdit (ids);
    if (action)
        action();
    endUiEdit();
}

bool KVEditHistory::isUiEditPendingFor (const juce::String& id) const
{
    const juce::ScopedLock lock (historyLock);
    return pendingSnapshot != nullptr && pendingIds.contains (id);
}

void KVEditHistory::clearUiHistory()
{
    const juce::ScopedLock lock (historyLock);
    historyGeneration.fetch_add (1);
    pendingSnapshot.reset();
    pendingIds.clear();
    undoEntries.clear();
    historyBytes = 0;
    clipboardId = {};
    clipboardValue = 0.0f;
}

size_t KVEditHistory::getNumUndoEntries() const
{
    const juce::ScopedLock lock (historyLock);
    return undoEntries.size();
}

void KVEditHistory::undoLastUiEdit()
{
    // An open edit is closed first, so it is recorded and becomes the step this call undoes.
    endUiEdit();

    UiUndoEntry entry;
    {
        const juce::ScopedLock lock (historyLock);
        if (undoEntries.empty())
            return;
        entry = std::move (undoEntries.back());
        undoEntries.pop_back();
        historyBytes -= entry.byteSize;
    }

    // A stale entry has already been popped and is simply discarded.
    if (entry.before.generation != historyGeneration.load())
        return;

    auto& library = instance.presetLibrary;
    const kv::ParameterNotifier::BulkChange bulkChange (instance.parameterNotifier);
    for (const auto& change : entry.changes)
        if (auto* parameter = instance.treeState.getParameter (change.id))
            setPlainValueNotifyingHost (*parameter, change.value);

    // The fingerprint is set after the sequencer state, and the host program index and display are
    // refreshed last, from the restored identity.
    if (entry.restoreIdentity)
    {
        library.setIdentity (entry.before.identity);
        instance.stateDocument.setKeptRootAttributes (entry.before.rootAttributes);
        auto& sequencer = instance.engine.sequencer;
        sequencer.setPageBInitialised (entry.before.pageBInitialised);
        sequencer.setChainMode (entry.before.chainMode);
        sequencer.setEditPage (entry.before.editPage);
        sequencer.markStateReplaced();
        library.setFingerprint (entry.before.fingerprint);
        library.updateHostProgramIndexForCurrentPreset();
        instance.updateHostDisplay();
    }

    const auto fingerprint = library.getFingerprint();
    // A zero stored fingerprint never marks the preset modified; otherwise it is modified when the
    // document's current fingerprint differs.
    library.setModified (fingerprint != 0 && instance.stateDocument.currentFingerprint() != fingerprint);
}

// 0 means not copyable: either not a step parameter or an Active step. ModA and ModB share kind 3,
// so values paste between them.
int KVEditHistory::sequencerValueKind (const juce::String& id)
{
    kv::StepFamily family;
    int step = 0;
    if (! kv::findStepParameter (id, family, step))
        return 0;
    switch (family)
    {
        case kv::StepFamily::Pitch: return 1;
        case kv::StepFamily::Velocity: return 2;
        case kv::StepFamily::ModA:
        case kv::StepFamily::ModB: return 3;
        case kv::StepFamily::Active: return 0;
    }
    return 0;
}

bool KVEditHistory::copySequencerValue (const juce::String& id)
{
    if (sequencerValueKind (id) == 0)
        return false;

    auto* parameter = instance.treeState.getParameter (id);
    if (parameter == nullptr)
        return false;

    const float value = currentPlainValue (*parameter);
    const juce::ScopedLock lock (historyLock);
    clipboardId = id;
    clipboardValue = value;
    return true;
}

bool KVEditHistory::pasteSequencerValue (const juce::String& id)
{
    // The clipboard is copied under the lock and used without it, because beginUiEdit below
    // captures snapshots outside the history's lock.
    juce::String copiedId;
    float copiedValue = 0.0f;
    {
        const juce::ScopedLock lock (historyLock);
        copiedId = clipboardId;
        copiedValue = clipboardValue;
    }

    const int kind = sequencerValueKind (id);
    // Both kinds must match and be nonzero, so a pitch value never lands on a velocity knob.
    if (kind == 0 || kind != sequencerValueKind (copiedId))
        return false;

    auto* parameter = instance.treeState.getParameter (id);
    if (parameter == nullptr)
        return false;

    // The paste is its own edit, limited to the target id, so one undo reverts exactly it.
    beginUiEdit ({ id });
    setPlainValueNotifyingHost (*parameter, copiedValue);
    endUiEdit();
    return true;
}
