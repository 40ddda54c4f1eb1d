#pragma once

// The panel's export controls: two drag sources that hand a file to whatever the mouse drops it
// on (a DAW track, a sampler, a file manager).
//
//   MIDI      the pattern as it plays now, as a standard MIDI file at the host's tempo
//   WAV       one hit of the sound (note 60 at full velocity, or the last note played) at the
//             host's sample rate, rendered on a background thread, never on the audio thread
//
// Files go into the instrument's own temporary folder (DragFolder.h). Like every control of the
// panel these are invisible hit areas over the printed caps.

#include "../state/Instance.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>

class KVEditor;

class KVDragSource : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    enum class Kind
    {
        pattern,
        sound
    };

    KVDragSource (KVInstance& instance, Kind kind);
    ~KVDragSource() override;

    Kind getKind() const noexcept { return kind; }

    // Makes the file the drag offers for the sound and pattern as they are now: the pattern at
    // once, the sound on the background thread. A file made before for the same sound or pattern
    // is offered again.
    void prepare();

    // The file ready to be dragged, or an empty File while it is being made or when it could not
    // be made.
    juce::File getPreparedFile() const;
    bool isPreparing() const;

    // Waits on the message thread until the file is ready or failed; false after `timeoutMs`.
    bool waitUntilPrepared (int timeoutMs) const;

    // The files of the last drag that started, and how many drags started.
    juce::StringArray getLastOfferedFiles() const { return lastOffered; }
    int getNumDragsStarted() const noexcept { return dragsStarted; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    struct Job;
    void preparePattern();
    void prepareSound();

    KVInstance& instance;
    const Kind kind;

    std::shared_ptr<Job> job;
    std::uint64_t jobKey = 0;
    std::unique_ptr<juce::ThreadPool> renderThread; // the sound's only, made at its first render

    bool dragging = false;
    juce::StringArray lastOffered;
    int dragsStarted = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVDragSource)
};

// The two drag sources, children of the editor, placed with the panel's layout.
class KVExportControls
{
public:
    explicit KVExportControls (KVEditor& editor);

    void layout (int width, int height);

    KVDragSource patternDrag, soundDrag;
};
