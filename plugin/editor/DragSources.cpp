#include "DragSources.h"

#include "../parameters/Fnv1a.h"
#include "../sequencer/PatternMidi.h"
#include "../sound/ExportFiles.h"
#include "../sound/OneShot.h"
#include "../sound/DragFolder.h"
#include "EditorLayout.h"
#include "PluginEditor.h"
#include "PresetIdentity.h"


namespace
{
// The tempo of an export: the host's, or the instrument's own where no host has told one (the
// standalone, or a host without a transport).
double exportTempo (KVInstance& instance)
{
    const auto status = instance.engine.sequencer.getStatus();
    const double host = status.lastHostTempo;
    if (host > 0.0 && ! status.freeRunning)
        return host;
    if (const auto* tempo = kv::plainValueOf (instance.treeState.getParameter (kv::ids::tempo)))
        return (double) tempo->load (std::memory_order_relaxed);
    return 120.0;
}

juce::String baseName (KVInstance& instance)
{
    const auto name = kv::presetui::readPresetName (instance);
    return kv::presetui::namesInit (name) ? juce::String ("PULSKAR-16") : name;
}
} // namespace

//==============================================================================
// What the background render hands back: written once by the render thread before `done` is set.
struct KVDragSource::Job
{
    std::atomic<bool> done { false };
    bool ok = false;
    juce::File file;
    mutable juce::WaitableEvent finished { true };
};

KVDragSource::KVDragSource (KVInstance& p, Kind k) : instance (p), kind (k)
{
    setTooltip (kind == Kind::pattern ? "Drag the pattern into your DAW as a MIDI file"
                                      : "Drag the sound out as a one-shot WAV file (to a sampler, a track or a folder)");
    // The pointing hand, drawn by the window system. (The framework's own dragging hand is decoded
    // on Linux from a GIF by a reader that indexes outside its table.)
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

KVDragSource::~KVDragSource()
{
    // A render in progress finishes first (it holds nothing of the instance, only its request).
    if (renderThread != nullptr)
        renderThread->removeAllJobs (true, 30000);
}

void KVDragSource::prepare()
{
    if (kind == Kind::pattern)
        preparePattern();
    else
        prepareSound();
}

juce::File KVDragSource::getPreparedFile() const
{
    if (job == nullptr || ! job->done.load (std::memory_order_acquire) || ! job->ok)
        return {};
    return job->file.existsAsFile() ? job->file : juce::File();
}

bool KVDragSource::isPreparing() const
{
    return job != nullptr && ! job->done.load (std::memory_order_acquire);
}

bool KVDragSource::waitUntilPrepared (int timeoutMs) const
{
    return job == nullptr || job->finished.wait (timeoutMs);
}

void KVDragSource::preparePattern()
{
    const bool chain = instance.engine.sequencer.isChainMode();
    const int page = instance.engine.sequencer.getEditPage();
    const auto settings = kv::readPatternSettings (instance.treeState, chain, page);
    const double tempo = exportTempo (instance);

    kv::Fnv1a key;
    key.add (tempo).add (chain ? 1.0 : 0.0).add ((double) page).add ((double) settings.pitchSteps)
       .add ((double) settings.velSteps).add ((double) settings.clockMult).add (settings.swing);
    for (const auto& step : settings.steps)
        key.add ((double) step.pitch).add ((double) step.velocity);

    if (job != nullptr && jobKey == key.value && getPreparedFile() != juce::File())
        return;

    auto next = std::make_shared<Job>();
    next->file = kv::dragfolder::newFile (baseName (instance) + " pattern", ".mid");
    next->ok = next->file != juce::File()
               && kv::exportfiles::writePatternMidi (settings, tempo, kv::patternmidi::barsUntilLanesMeet (settings),
                                                         next->file);
    next->done.store (true, std::memory_order_release);
    next->finished.signal();
    job = std::move (next);
    jobKey = key.value;
}

void KVDragSource::prepareSound()
{
    const int lastNote = instance.engine.lastMidiNote.load (std::memory_order_relaxed);
    const float note = lastNote >= 0 ? (float) lastNote : 60.0f;
    const double rate = instance.getSampleRate() > 0.0 ? instance.getSampleRate() : 48000.0;
    auto request = kv::oneshot::captureSound (instance.treeState, rate, note, 1.0f);
    request.tempo = exportTempo (instance);

    kv::Fnv1a key;
    key.add ((double) kv::mutation::soundSeed (instance.treeState, kv::mutation::Amount::small))
       .add ((double) request.note).add (request.sampleRate).add (request.tempo);

    if (job != nullptr && jobKey == key.value && (isPreparing() || getPreparedFile() != juce::File()))
        return;

    auto next = std::make_shared<Job>();
    next->file = kv::dragfolder::newFile (baseName (instance) + (lastNote >= 0 && lastNote != 60
                                                                      ? " note " + juce::String (lastNote)
                                                                      : juce::String()),
                                          ".wav");
    job = next;
    jobKey = key.value;

    if (renderThread == nullptr)
        renderThread = std::make_unique<juce::ThreadPool> (1);
    renderThread->addJob ([next, request] {
        if (next->file != juce::File())
        {
            const auto audio = kv::oneshot::render (request);
            next->ok = kv::exportfiles::writeWav (audio, request.sampleRate, next->file);
        }
        next->done.store (true, std::memory_order_release);
        next->finished.signal();
    });
}

void KVDragSource::mouseEnter (const juce::MouseEvent&)
{
    // The sound starts rendering as the mouse arrives, so the file is there when the drag starts.
    if (kind == Kind::sound)
        prepare();
}

void KVDragSource::mouseDown (const juce::MouseEvent&)
{
    dragging = false;
    prepare();
}

void KVDragSource::mouseDrag (const juce::MouseEvent& e)
{
    // The drag starts once the mouse has moved and the file is ready (the render of the sound
    // takes a moment; the next movement after it starts the drag).
    if (dragging || e.getDistanceFromDragStart() < 4)
        return;

    const auto file = getPreparedFile();
    if (file == juce::File())
        return;

    dragging = true;
    lastOffered = juce::StringArray { file.getFullPathName() };
    ++dragsStarted;
    juce::Component::SafePointer<KVDragSource> self (this);
    juce::DragAndDropContainer::performExternalDragDropOfFiles (lastOffered, false, this, [self] {
        if (self != nullptr)
            self->dragging = false;
    });
}

void KVDragSource::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

//==============================================================================
KVExportControls::KVExportControls (KVEditor& e)
    : patternDrag (e.getInstance(), KVDragSource::Kind::pattern),
      soundDrag (e.getInstance(), KVDragSource::Kind::sound)
{
    patternDrag.setName ("patternDrag");
    soundDrag.setName ("soundDrag");
    patternDrag.setAlpha (0.0f);
    soundDrag.setAlpha (0.0f);
    e.addAndMakeVisible (patternDrag);
    e.addAndMakeVisible (soundDrag);
}

void KVExportControls::layout (int width, int height)
{
    using namespace kv::layout;
    patternDrag.setBounds (toScreen (kPatternDragRect, width, height));
    soundDrag.setBounds (toScreen (kSoundDragRect, width, height));
}
