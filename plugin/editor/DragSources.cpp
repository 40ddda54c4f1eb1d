/*
 * Gives the panel two drag sources: the pattern as a MIDI file and one hit of the sound as a WAV,
 * plus a menu that saves the same files through a file chooser. A source prepares its file before
 * a drag can start. The pattern is written at once on the calling thread, while the sound is
 * rendered on a one-thread pool into a shared Job that the source polls. Each prepared file is
 * keyed by an FNV-1a hash of its inputs, so an unchanged pattern or sound reuses its file.
 * Callbacks that outlive a gesture check a SafePointer, so they do nothing once the source or
 * editor is gone.
 */
#include "DragSources.h"

#include "../parameters/Fnv1a.h"
#include "../sequencer/PatternMidi.h"
#include "../sound/ExportFiles.h"
#include "../sound/OneShot.h"
#include "../sound/DragFolder.h"
#include "EditorLayout.h"
#include "PluginEditor.h"
#include "PresetDialogs.h"
#include "PresetIdentity.h"


namespace
{
// The tempo of an export: the host's, or the instrument's own where no host has told one (the
// standalone, or a host without a transport).
double exportTempo (KVInstance& instance)
{
    const auto status = instance.engine.sequencer.getStatus();
    const double host = status.lastHostTempo;
    // A tempo of zero or less means the host reported none; a free-running sequencer also falls
    // through to the instrument's own tempo parameter.
    if (host > 0.0 && ! status.freeRunning)
        return host;
    if (const auto* tempo = kv::plainValueOf (instance.treeState.getParameter (kv::ids::tempo)))
        return (double) tempo->load (std::memory_order_relaxed);
    // Reached only when the tempo parameter has no plain value to read.
    return 120.0;
}

juce::String baseName (KVInstance& instance)
{
    const auto name = kv::presetui::readPresetName (instance);
    // When kv::presetui::namesInit accepts the preset name, a fixed default name is used instead.
    return kv::presetui::namesInit (name) ? juce::String ("PULSKAR-16") : name;
}

// The pattern as it plays now (the page shown, or both pages chained) and how long its file lasts.
struct PatternExport
{
    kv::PatternSettings settings;
    double tempo = 120.0;
    bool chain = false;
    int page = 0;
};

PatternExport capturePattern (KVInstance& instance)
{
    PatternExport pattern;
    // Chain mode and the edit page are read first because readPatternSettings needs both to pick
    // which steps to export.
    pattern.chain = instance.engine.sequencer.isChainMode();
    pattern.page = instance.engine.sequencer.getEditPage();
    pattern.settings = kv::readPatternSettings (instance.treeState, pattern.chain, pattern.page);
    pattern.tempo = exportTempo (instance);
    return pattern;
}

bool writePattern (const PatternExport& pattern, const juce::File& file)
{
    // The file's length in bars is whatever barsUntilLanesMeet gives for these settings.
    return kv::exportfiles::writePatternMidi (pattern.settings, pattern.tempo,
                                              kv::patternmidi::barsUntilLanesMeet (pattern.settings), file);
}

// One hit of the sound as it is now: the last note played (60 before any), full velocity, at the
// host's rate.
kv::oneshot::Request captureHit (KVInstance& instance)
{
    const int lastNote = instance.engine.lastMidiNote.load (std::memory_order_relaxed);
    const float note = lastNote >= 0 ? (float) lastNote : 60.0f;
    // A sample rate of 0 (nothing prepared yet) falls back to 48000.
    const double rate = instance.getSampleRate() > 0.0 ? instance.getSampleRate() : 48000.0;
    auto request = kv::oneshot::captureSound (instance.treeState, rate, note, 1.0f);
    request.tempo = exportTempo (instance);
    return request;
}
} // namespace

//==============================================================================
// What the background render hands back: written once by the render thread before `done` is set.
struct KVDragSource::Job
{
    std::atomic<bool> done { false };
    // Along with `file`, this is plain data: it is written before `done` is stored with release
    // and read only after an acquire load sees `done` true.
    bool ok = false;
    juce::File file;
    // Constructed with manual reset, so once signalled every later wait returns at once.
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
    // A file deleted from the drag folder since it was written counts as not prepared, so the next
    // prepare makes it again.
    return job->file.existsAsFile() ? job->file : juce::File();
}

bool KVDragSource::isPreparing() const
{
    return job != nullptr && ! job->done.load (std::memory_order_acquire);
}

bool KVDragSource::waitUntilPrepared (int timeoutMs) const
{
    // With no job there is nothing to wait for, so it returns true at once.
    return job == nullptr || job->finished.wait (timeoutMs);
}

void KVDragSource::preparePattern()
{
    const auto pattern = capturePattern (instance);
    const auto& settings = pattern.settings;

    kv::Fnv1a key;
    // The hash covers the tempo, chain flag, page, lane lengths, clock multiplier, swing and every
    // step's pitch and velocity, so a change in any of them gives a new key.
    key.add (pattern.tempo).add (pattern.chain ? 1.0 : 0.0).add ((double) pattern.page).add ((double) settings.pitchSteps)
       .add ((double) settings.velSteps).add ((double) settings.clockMult).add (settings.swing);
    for (const auto& step : settings.steps)
        key.add ((double) step.pitch).add ((double) step.velocity);

    // A pattern is written synchronously, so there is no in-progress case: the cached file is
    // reused only if it is still there.
    if (job != nullptr && jobKey == key.value && getPreparedFile() != juce::File())
        return;

    auto next = std::make_shared<Job>();
    next->file = kv::dragfolder::newFile (baseName (instance) + " pattern", ".mid");
    // `newFile` gives an empty File when no file could be made; `ok` then stays false without any
    // write being tried.
    next->ok = next->file != juce::File() && writePattern (pattern, next->file);
    next->done.store (true, std::memory_order_release);
    next->finished.signal();
    // The job is complete before it is published, so `isPreparing` never sees a pattern job in
    // progress.
    job = std::move (next);
    jobKey = key.value;
}

void KVDragSource::prepareSound()
{
    const int lastNote = instance.engine.lastMidiNote.load (std::memory_order_relaxed);
    const auto request = captureHit (instance);

    kv::Fnv1a key;
    key.add ((double) kv::mutation::soundSeed (instance.treeState, kv::mutation::Amount::small))
       .add ((double) request.note).add (request.sampleRate).add (request.tempo);

    // An in-progress render with the same key is left running, so repeated mouseEnter and
    // mouseDown events do not queue duplicate renders.
    if (job != nullptr && jobKey == key.value && (isPreparing() || getPreparedFile() != juce::File()))
        return;

    auto next = std::make_shared<Job>();
    // For example, with last note 64 the file is named "<name> note 64.wav". Before any note, or
    // for note 60 (captureHit's default), the name has no suffix.
    next->file = kv::dragfolder::newFile (baseName (instance) + (lastNote >= 0 && lastNote != 60
                                                                      ? " note " + juce::String (lastNote)
                                                                      : juce::String()),
                                          ".wav");
    // The job is published before the render runs, so `isPreparing` is true at once. The lambda
    // keeps its own shared_ptr, so a newer job replacing this one does not free it mid-render.
    job = next;
    jobKey = key.value;

    backgroundThread().addJob ([next, request] {
        if (next->file != juce::File())
        {
            const auto audio = kv::oneshot::render (request);
            next->ok = kv::exportfiles::writeWav (audio, request.sampleRate, next->file);
        }
        // Set even when no file could be made, so waiters and `isPreparing` are released either
        // way.
        next->done.store (true, std::memory_order_release);
        next->finished.signal();
    });
}

juce::ThreadPool& KVDragSource::backgroundThread()
{
    // Created lazily: only the sound paths call it, so a pattern source never owns a pool.
    if (renderThread == nullptr)
        renderThread = std::make_unique<juce::ThreadPool> (1);
    return *renderThread;
}

void KVDragSource::saveTo (const juce::File& target, std::function<void (bool)> done)
{
    juce::Component::SafePointer<KVDragSource> self (this);
    if (kind == Kind::pattern)
    {
        // The pattern is written on the calling thread, and `done` runs before saveTo returns.
        const bool written = writePattern (capturePattern (instance), target);
        if (done)
            done (written);
        return;
    }

    // The render takes a moment: off the message thread, as the drag's own.
    const auto request = captureHit (instance);
    // The request, target and callback are copied into the job, and the result returns to the
    // message thread through callAsync, where `self` is checked.
    backgroundThread().addJob ([self, request, target, done] {
        const auto audio = kv::oneshot::render (request);
        const bool written = kv::exportfiles::writeWav (audio, request.sampleRate, target);
        juce::MessageManager::callAsync ([self, done, written] {
            if (self != nullptr && done)
                done (written);
        });
    });
}

bool KVDragSource::keyPressed (const juce::KeyPress& key)
{
    // Without an `onMenuRequested` handler, the key is reported as not used.
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0) && onMenuRequested)
    {
        onMenuRequested (*this);
        return true;
    }
    return false;
}

void KVDragSource::mouseEnter (const juce::MouseEvent&)
{
    // The sound starts rendering as the mouse arrives, so the file is there when the drag starts.
    if (kind == Kind::sound)
        prepare();
}

void KVDragSource::mouseDown (const juce::MouseEvent& e)
{
    // Cleared on every press so a drag that never reported its end cannot block the next one.
    dragging = false;
    if (e.mods.isPopupMenu())
    {
        if (onMenuRequested)
            onMenuRequested (*this);
        return;
    }
    prepare();
}

void KVDragSource::mouseDrag (const juce::MouseEvent& e)
{
    // The drag starts once the mouse has moved and the file is ready (the render of the sound
    // takes a moment; the next movement after it starts the drag). The right button only opens
    // the menu.
    if (dragging || e.mods.isPopupMenu() || e.getDistanceFromDragStart() < 4)
        return;

    const auto file = getPreparedFile();
    if (file == juce::File())
        return;

    // Blocks a second drag within the same gesture. It is cleared by the drag's completion
    // callback, by mouseUp, or by the next mouseDown.
    dragging = true;
    lastOffered = juce::StringArray { file.getFullPathName() };
    ++dragsStarted;
    juce::Component::SafePointer<KVDragSource> self (this);
    // `false` means the files are offered as copies, never to be moved.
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
namespace
{
// One launcher for the whole process, shared by every KVExportControls.
KVExportControls::ChooserLauncher installedLauncher;
} // namespace

void KVExportControls::launchChooser (const ChooserRequest& request, std::function<void (const juce::File&)> onResult)
{
    // An installed launcher replaces the framework's chooser entirely, and `chooser` is left
    // untouched.
    if (installedLauncher)
    {
        installedLauncher (request, std::move (onResult));
        return;
    }
    // Held in a member so it stays alive while the asynchronous chooser is open; a new launch
    // replaces the previous one. The last argument asks for the native dialog.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.patterns, true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [onResult] (const juce::FileChooser& finished) { onResult (finished.getResult()); });
}

void KVExportControls::setChooserLauncher (ChooserLauncher launcher)
{
    installedLauncher = std::move (launcher);
}

KVExportControls::KVExportControls (KVEditor& e)
    : patternDrag (e.getInstance(), KVDragSource::Kind::pattern),
      soundDrag (e.getInstance(), KVDragSource::Kind::sound),
      editor (e)
{
    patternDrag.setName ("patternDrag");
    soundDrag.setName ("soundDrag");
    for (auto* source : { &patternDrag, &soundDrag })
    {
        source->setAlpha (0.0f);
        // Reached with Tab, so that Shift+F10 opens the menu from the keyboard.
        source->setWantsKeyboardFocus (true);
        // Capturing `this` holds because both sources are members of this object and cannot
        // outlive it.
        source->onMenuRequested = [this] (KVDragSource& from) { showMenu (from); };
        e.addAndMakeVisible (*source);
    }
}

juce::PopupMenu KVExportControls::menu() const
{
    juce::PopupMenu m;
    m.addItem (savePattern, kSavePatternText);
    m.addItem (saveSound, kSaveSoundText);
    return m;
}

void KVExportControls::showMenu (KVDragSource& from)
{
    juce::Component::SafePointer<KVEditor> safeEditor (&editor);
    // The result goes through the editor's own export controls, guarded by a SafePointer on the
    // editor, so closing the editor while the menu is open makes the choice do nothing.
    menu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&from), [safeEditor] (int item) {
        if (safeEditor != nullptr)
            safeEditor->getExportControls().menuItemChosen (item);
    });
}

void KVExportControls::menuItemChosen (int item)
{
    // A dismissed menu reports 0, which is neither item.
    if (item != savePattern && item != saveSound)
        return;
    const bool pattern = item == savePattern;

    auto folder = lastFolder;
    // The chooser starts in the last folder saved to, otherwise the user's music folder, otherwise
    // the home folder.
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto name = baseName (editor.getInstance()) + (pattern ? " pattern.mid" : ".wav");
    ChooserRequest request;
    request.title = pattern ? "Save Pattern as MIDI File" : "Save Sound as WAV File";
    request.initialFile = folder.getChildFile (juce::File::createLegalFileName (name));
    request.patterns = pattern ? "*.mid" : "*.wav";

    juce::Component::SafePointer<KVEditor> safeEditor (&editor);
    launchChooser (request, [safeEditor, pattern] (const juce::File& chosen) {
        if (safeEditor == nullptr)
            return;
        auto& controls = safeEditor->getExportControls();
        controls.saveChosenFile (pattern ? controls.patternDrag : controls.soundDrag, chosen);
    });
}

void KVExportControls::saveChosenFile (KVDragSource& source, const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    const auto extension = source.getKind() == KVDragSource::Kind::pattern ? ".mid" : ".wav";
    // For a sound, "Kick" becomes "Kick.wav" and "Kick.mid" becomes "Kick.mid.wav"; a name already
    // ending in ".wav" is kept.
    const auto target = chosen.hasFileExtension (extension) ? chosen : chosen.getSiblingFile (chosen.getFileName() + extension);
    // Remembered before the write, so even a failed save moves the chooser's next starting folder.
    lastFolder = target.getParentDirectory();

    juce::Component::SafePointer<KVEditor> safeEditor (&editor);
    source.saveTo (target, [target, safeEditor] (bool written) {
        // The failure message is shown even if the editor has closed, but `onSaveFinished` runs
        // only while the editor exists.
        if (! written)
            KVPresetDialogs::presenter().showMessage (
                "Save Failed", "Could not write \"" + target.getFileName() + "\" in " + target.getParentDirectory().getFullPathName()
                                   + ". The disk may be full, or the folder cannot be written; nothing was written.");
        if (safeEditor != nullptr && safeEditor->getExportControls().onSaveFinished)
            safeEditor->getExportControls().onSaveFinished (target, written);
    });
}

void KVExportControls::layout (int width, int height)
{
    using namespace kv::layout;
    // At a width of 1320, sx is 1320 / 1662 ≈ 0.794, so a panel x of 100 maps to 79.4, which
    // rounds to 79.
    patternDrag.setBounds (toScreen (kPatternDragRect, width, height));
    soundDrag.setBounds (toScreen (kSoundDragRect, width, height));
}
