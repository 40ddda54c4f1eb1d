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
//
// Where a host cannot take a drop (toolkits that refuse the drag's protocol version, hosts on
// Wayland), both keys have a menu (right click, or Shift+F10 on the focused key): "Save pattern as
// MIDI file..." and "Save sound as WAV file..." ask for a file and write there what the drag
// would offer, through the same writer: a temporary file beside the target that takes its name
// only when every byte is on the disk. A file that cannot be written (a full disk, a folder
// without write permission) is reported, and nothing of it is left.

#include "../state/Instance.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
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

    // Writes what the drag offers for the sound or pattern as they are now to `target`, safely
    // (see above): the pattern at once, the sound after its render on the background thread.
    // `done` runs on the message thread, true when the whole file is there; it is not called
    // once this source is gone.
    void saveTo (const juce::File& target, std::function<void (bool written)> done);

    // Asked for the key's menu: a right click, or Shift+F10 while the key has the keyboard focus.
    std::function<void (KVDragSource&)> onMenuRequested;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    struct Job;
    void preparePattern();
    void prepareSound();
    juce::ThreadPool& backgroundThread();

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

// The two drag sources, children of the editor, placed with the panel's layout, and their menu.
class KVExportControls
{
public:
    explicit KVExportControls (KVEditor& editor);

    void layout (int width, int height);

    // The menu of both keys.
    enum MenuItem
    {
        savePattern = 1,
        saveSound
    };
    static constexpr const char* kSavePatternText = "Save pattern as MIDI file...";
    static constexpr const char* kSaveSoundText = "Save sound as WAV file...";
    juce::PopupMenu menu() const;
    void showMenu (KVDragSource& from);
    // What an item of the menu does: the file chooser, then the file written there.
    void menuItemChosen (int item);
    // What the file chooser's answer does (an empty file: cancelled). A name without the file's
    // extension gets it.
    void saveChosenFile (KVDragSource& source, const juce::File& chosen);

    // Told when a save from the menu has finished: the file, and whether the whole of it is there
    // (a failure has been reported to the user already).
    std::function<void (const juce::File&, bool written)> onSaveFinished;

    // What the file chooser is asked: its title, the file it starts with and the files it shows.
    struct ChooserRequest
    {
        juce::String title;
        juce::File initialFile;
        juce::String patterns;
    };
    // How the file chooser reaches the screen: the framework's by default; a test installs its
    // own to answer it. It passes the file chosen, or an empty file, to `onResult`.
    using ChooserLauncher = std::function<void (const ChooserRequest&, std::function<void (const juce::File&)> onResult)>;
    static void setChooserLauncher (ChooserLauncher launcher); // an empty function: the framework's

    KVDragSource patternDrag, soundDrag;

private:
    void launchChooser (const ChooserRequest& request, std::function<void (const juce::File&)> onResult);

    KVEditor& editor;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastFolder; // where the last file was saved; the chooser starts there
};
