/*
 * Runs a round of preset trials. The first tryPreset of a round stores the current state XML
 * (without transport parameters), a UI snapshot, the modified mark and the program index in
 * `kept`. keep turns that snapshot into one undo step. cancel restores the stored sound. Both
 * clear `kept`, ending the round.
 */
#include "PresetAudition.h"
#include "Instance.h"

bool KVPresetAudition::transportPlays (const KVInstance& instance)
{
    const auto status = instance.engine.sequencer.getStatus();
    // Free running counts only while the sequencer is not switched out.
    return status.hostPlaying || (status.freeRunning && ! status.switchedOut);
}

bool KVPresetAudition::tryPreset (const kv::PresetEntry& entry, bool playHit)
{
    auto& library = instance.presetLibrary;
    auto& history = instance.editHistory;

    if (! kept.has_value())
    {
        // A gesture left open ends before the round, so it stays an undo step of its own.
        history.endUiEdit();

        KeptSound sound;
        sound.document = instance.stateDocument.createStateXml();
        // A trial never starts or stops the sequencer, and neither does going back.
        KVStateDocument::removeTransportParametersFromPresetXml (*sound.document);
        sound.snapshot = history.captureUiSnapshot();
        sound.modified = library.isModified();
        sound.program = library.getCurrentProgram();
        kept = std::move (sound);
    }

    // A failed load leaves `kept` set, so the round stays open.
    if (! library.loadPreset (entry))
        return false;

    if (playHit && ! transportPlays (instance))
        instance.engine.presetHitRequest.store (true, std::memory_order_relaxed);
    return true;
}

void KVPresetAudition::keep()
{
    if (! kept.has_value())
        return;

    auto sound = std::move (*kept);
    kept.reset();
    instance.editHistory.recordUiEditSince (std::move (sound.snapshot));
}

void KVPresetAudition::cancel()
{
    if (! kept.has_value())
        return;

    auto sound = std::move (*kept);
    kept.reset();
    // A changed history generation means the snapshot no longer matches the history, so the
    // current sound stays.
    if (sound.snapshot.generation != instance.editHistory.getGeneration() || sound.document == nullptr)
        return;

    auto& library = instance.presetLibrary;
    auto& sequencer = instance.engine.sequencer;
    const auto& before = sound.snapshot;
    {
        const kv::ParameterNotifier::BulkChange bulkChange (instance.parameterNotifier);
        instance.stateDocument.restoreStateFromXml (*sound.document, before.identity.name, before.identity.source,
                                                     before.identity.file);
        // The document names its preset as the host state does; the identity is taken back whole.
        library.setIdentity (before.identity);
        sequencer.setPageBInitialised (before.pageBInitialised);
        sequencer.setChainMode (before.chainMode);
        sequencer.setEditPage (before.editPage);
        sequencer.markStateReplaced();
    }
    // These are set after the restore, so they end as they were when the sound was kept aside.
    library.setFingerprint (before.fingerprint);
    library.setModified (sound.modified);
    library.restoreProgramIndex (sound.program);
    instance.updateHostDisplay();
}
