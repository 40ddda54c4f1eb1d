/*
 * Implements the preset dialogs, with every window going through presenter(): an installed
 * Presenter if there is one, otherwise a static FrameworkPresenter that draws KVQuestionWindow
 * panels. Saving runs promptSavePreset, then either the overwrite question and
 * answerOverwriteQuestion or showSavePresetChooser, then launchSaveChooser and
 * handleSaveChooserResult, which checks the folder and the name before savePreset. Deleting runs
 * deleteCurrentPreset, then answerDeleteQuestion and deleteUserPresetFile, then
 * replaceDeletedCurrentPreset and a host notification. Each callback holds a SafePointer to the
 * editor, so an answer that arrives after the editor is gone does nothing.
 */
#include "PresetDialogs.h"
#include "QuestionWindow.h"

#include "PluginEditor.h"
#include "PresetBrowser.h"
#include "PresetIdentity.h"

#include <set>

namespace
{
using Source = kv::PresetSource;

constexpr const char* kSaveTitle = "Save PULSKAR-16 Preset";

using kv::presetui::currentUserPresetFile;
using kv::presetui::namesInit;
using kv::presetui::readCurrentPreset;
using kv::presetui::readPresetName;
using kv::presetui::readPresetSource;

// Scans the whole list and returns true at the first name equal to `name` in any letter case; an
// empty list gives false.
bool containsIgnoringCase (const juce::StringArray& names, const juce::String& name)
{
    for (const auto& taken : names)
        if (taken.equalsIgnoreCase (name))
            return true;
    return false;
}

// A question window took the keyboard focus and closing it gives the focus to nobody: the
// component that asked gets it back, unless the answer opened another window, which keeps it.
void returnFocus (juce::Component::SafePointer<juce::Component> target)
{
    auto* component = target.getComponent();
    // No modal component left means the answer opened no further window, so the focus can go back.
    // A target that is deleted or no longer showing (a closed browser, say) is skipped.
    if (component != nullptr && component->isShowing()
        && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0)
        component->grabKeyboardFocus();
}

//==============================================================================
// The framework's windows.
class FrameworkPresenter : public KVPresetDialogs::Presenter
{
public:
    // A question with one button and no answer callback. returnFocusTo stays null, so returnFocus
    // does nothing after OK.
    void showMessage (const juce::String& title, const juce::String& message) override
    {
        KVPresetDialogs::Question note;
        note.title = title;
        note.message = message;
        note.icon = juce::MessageBoxIconType::WarningIcon;
        // OK has result 0 and takes Return as its shortcut.
        note.buttons.push_back ({ "OK", 0, juce::KeyPress (juce::KeyPress::returnKey) });
        ask (note, {});
    }

    void ask (const KVPresetDialogs::Question& question, std::function<void (int)> answer) override
    {
        // Drawn as a piece of the panel (enamel, ink, its lettering and keys), whoever asks.
        auto* window = new KVQuestionWindow (question.title, question.message, question.icon,
                                             question.associatedComponent);
        // Buttons are added in the Question's order, each with its result code and shortcut.
        for (const auto& button : question.buttons)
            window->addButton (button.text, button.result, button.shortcut);

        // The window is not deleted on dismissal: its callback answers, then deletes it, and
        // gives the keyboard back to whoever asked (Escape must reach the browser again).
        juce::Component::SafePointer<juce::Component> focusTarget (question.returnFocusTo);
        window->enterModalState (true,
                                 juce::ModalCallbackFunction::create ([window, answer, focusTarget] (int result)
                                                                      {
                                                                          // showMessage passes an empty answer, which is
                                                                          // skipped. The answer runs before the window is
                                                                          // deleted and before the focus returns, so any
                                                                          // window it opens is already modal when returnFocus
                                                                          // counts them.
                                                                          if (answer)
                                                                              answer (result);
                                                                          delete window;
                                                                          returnFocus (focusTarget);
                                                                      }),
                                 false);
    }

    void launchSaveChooser (juce::FileChooser& chooser, const juce::File& initialFile,
                            std::function<void (const juce::File&)> onResult) override
    {
#if JUCE_LINUX || JUCE_BSD
        // Linux has no file dialog of the system's own, and the framework's generic file browser
        // looks nothing like the panel; a preset is a name in the User folder anyway. The name
        // is asked in a window of the panel's own style, and comes back as a file in that folder.
        juce::ignoreUnused (chooser);
        auto* window = new KVQuestionWindow (kSaveTitle, "Name of the new user preset:", juce::MessageBoxIconType::NoIcon);
        window->addTextEditor ("name", initialFile.getFileNameWithoutExtension());
        window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        // The folder is taken from the initial file before the lambda captures it; whatever name
        // is typed comes back as a file in that folder.
        const auto folder = initialFile.getParentDirectory();
        window->enterModalState (true,
                                 juce::ModalCallbackFunction::create ([window, onResult, folder] (int result)
                                                                      {
                                                                          // The text is read before the window that owns the
                                                                          // field is deleted. Slashes are removed and the text
                                                                          // trimmed, so " a/b " becomes "ab". Cancel, or a
                                                                          // name left empty, gives an empty File, which
                                                                          // handleSaveChooserResult treats as cancelled.
                                                                          const auto name = window->getTextEditorContents ("name").removeCharacters ("/\\").trim();
                                                                          delete window;
                                                                          onResult (result == 1 && name.isNotEmpty()
                                                                                        ? folder.getChildFile (name + ".pk16")
                                                                                        : juce::File());
                                                                      }),
                                 false);
        // Focus and selection are set after the window has gone modal, so typing replaces the
        // suggested name at once.
        if (auto* field = window->getTextEditor ("name"))
        {
            field->grabKeyboardFocus();
            field->selectAll();
        }
#else
        // The chooser already starts at initialFile; a cancelled dialog gives an empty File from
        // getResult(), which is passed on as it is.
        juce::ignoreUnused (initialFile);
        chooser.launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                             [onResult] (const juce::FileChooser& finished) { onResult (finished.getResult()); });
#endif
    }
};

// Null until setPresenter installs one. The presenter is only pointed at, not owned.
KVPresetDialogs::Presenter* installedPresenter = nullptr;
} // namespace

void KVPresetDialogs::setPresenter (Presenter* p)
{
    installedPresenter = p;
}

KVPresetDialogs::Presenter& KVPresetDialogs::presenter()
{
    // Built on first use and kept for the program's life; presenter() returns it whenever nothing
    // is installed, so setPresenter (nullptr) brings it back.
    static FrameworkPresenter framework;
    return installedPresenter != nullptr ? *installedPresenter : framework;
}

void KVPresetDialogs::notifyHostOfPresetListChange (KVInstance& instance)
{
    // Latency, parameter info and program changes are reported together; non-parameter state is
    // reported unchanged.
    instance.updateHostDisplay (juce::AudioProcessor::ChangeDetails()
                                     .withLatencyChanged (true)
                                     .withParameterInfoChanged (true)
                                     .withProgramChanged (true)
                                     .withNonParameterStateChanged (false));
}

void KVPresetDialogs::replaceDeletedCurrentPreset (KVInstance& instance, const juce::File& deletedFile,
                                                   const juce::String& deletedName)
{
    const auto current = readCurrentPreset (instance);
    // Only a current user preset can be the one deleted.
    if (current.source != Source::User)
        return;
    // Compares by full path when the current preset has a file, otherwise by name,
    // case-sensitively. For example, a current "/U/Kick.pk16" matches a deleted "/U/Kick.pk16",
    // and a current preset with no file named "Kick" matches deletedName "Kick".
    if (current.file.isNotEmpty() ? current.file != deletedFile.getFullPathName() : current.name != deletedName)
        return;

    // The begin/end pair around loadInitPreset makes the switch to Init a single undo step.
    instance.editHistory.beginUiEdit ({});
    instance.presetLibrary.loadInitPreset();
    instance.editHistory.endUiEdit();
}

//==============================================================================
void KVPresetDialogs::showLoadFailed (const juce::String& name)
{
    presenter().showMessage ("Load Failed", "Could not load preset \"" + name + "\".");
}

void KVPresetDialogs::showDeleteFailed (const juce::String& name)
{
    presenter().showMessage ("Delete Failed", "Could not delete preset \"" + name + "\".");
}

void KVPresetDialogs::showFavouritesFailed()
{
    presenter().showMessage ("Save Failed", "Could not save the favourites. The disk may be full, or the presets folder cannot be written.");
}

void KVPresetDialogs::showSaveFailed (const juce::String& name)
{
    presenter().showMessage ("Save Failed", "Could not save preset \"" + name
                                                + "\". The disk may be full, or the User presets folder cannot be written.");
}

bool KVPresetDialogs::deleteUserPresetFile (const juce::File& file)
{
    // Checks run in order and stop at the first failure: an empty path, a parent other than the
    // user folder itself (a subfolder fails), and a missing or non-regular file. A failed
    // deleteFile also gives false.
    return file.getFullPathName().isNotEmpty() && file.getParentDirectory() == KVPresetLibrary::getUserPresetDirectory()
           && file.existsAsFile() && file.deleteFile();
}

juce::String KVPresetDialogs::browserDeleteMessage (const juce::String& name)
{
    return "Delete user preset \"" + name + "\"?";
}

KVPresetDialogs::Question KVPresetDialogs::deleteQuestion (const juce::String& message)
{
    Question question;
    question.title = "Delete Preset";
    question.message = message;
    question.icon = juce::MessageBoxIconType::WarningIcon;
    // Delete gives 1 on Return and Cancel gives 0 on Escape; answerDeleteQuestion acts only on 1.
    question.buttons = { { "Delete", 1, juce::KeyPress (juce::KeyPress::returnKey) },
                         { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } };
    return question;
}

//==============================================================================
void KVPresetDialogs::promptSavePreset (KVEditor& editor)
{
    auto& instance = editor.getInstance();
    const auto name = readPresetName (instance);
    const auto source = readPresetSource (instance);

    // The overwrite question appears only for a named (non-Init) user preset with a known file;
    // every other case goes straight to the save dialog.
    if (! namesInit (name) && source == Source::User && currentUserPresetFile (instance) != juce::File())
    {
        Question question;
        question.title = kSaveTitle;
        question.message = "Save changes to \"" + name + "\"?";
        question.icon = juce::MessageBoxIconType::NoIcon;
        question.associatedComponent = &editor;
        // Result codes are 1 Overwrite, 2 Save As and 0 Cancel, with no shortcut keys.
        question.buttons = { { "Overwrite", 1, {} }, { "Save As...", 2, {} }, { "Cancel", 0, {} } };
        question.returnFocusTo = &editor;

        juce::Component::SafePointer<KVEditor> safeEditor (&editor);
        // `name` is captured at asking time and is used only for the Save As suggestion; Overwrite
        // reads the current name again.
        presenter().ask (question, [safeEditor, name] (int result)
                         {
                             if (auto* e = safeEditor.getComponent())
                                 answerOverwriteQuestion (*e, result, name);
                         });
        return;
    }

    // An Init name is replaced by "New Preset" as the suggestion.
    showSavePresetChooser (editor, namesInit (name) ? juce::String ("New Preset") : name);
}

void KVPresetDialogs::answerOverwriteQuestion (KVEditor& editor, int result, const juce::String& askedName)
{
    auto& instance = editor.getInstance();
    if (result == 1)
    {
        // The current preset may have changed while the question was open: save what is current
        // now, into its own file (the one it was loaded from, whatever its name cleans to). A
        // sound that no longer comes from a user preset (the host switched to a factory program
        // meanwhile, say), or whose file is gone, must not replace a user preset that happens to
        // share its name: it goes through the save dialog instead.
        const auto name = readPresetName (instance);
        // If the current sound is Init by now, nothing is saved, but the controls are still
        // refreshed.
        if (! namesInit (name))
        {
            const auto file = currentUserPresetFile (instance);
            if (file == juce::File())
                showSavePresetChooser (editor, name);
            else if (! instance.presetLibrary.overwritePresetFile (file))
                showSaveFailed (name);
        }
        // Runs after a successful or failed overwrite and also after the save dialog opened.
        editor.refreshPresetControls();
    }
    else if (result == 2)
    {
        // An asked name of "Kick" suggests "Kick Copy", which uniqueSaveName turns into "Kick Copy
        // 2" if that name is taken.
        showSavePresetChooser (editor, askedName + " Copy");
    }
}

void KVPresetDialogs::saveAsUserPreset (KVEditor& editor)
{
    const auto name = readPresetName (editor.getInstance());
    showSavePresetChooser (editor, namesInit (name) ? juce::String ("New Preset") : name);
}

juce::String KVPresetDialogs::uniqueSaveName (const juce::StringArray& taken, const juce::String& suggestedName)
{
    auto base = KVPresetLibrary::sanitisePresetName (suggestedName);
    // A suggestion that sanitises to nothing falls back to "New Preset".
    if (base.isEmpty())
        base = "New Preset";

    // A folder may hold "Kick", "Kick 2" ... "Kick 9000": look names up, do not walk the list.
    const auto ignoringCase = [] (const juce::String& a, const juce::String& b) { return a.compareIgnoreCase (b) < 0; };
    // The set is ordered by compareIgnoreCase, so count() finds any letter-case variant without
    // walking the list.
    const std::set<juce::String, decltype (ignoringCase)> takenNames (taken.begin(), taken.end(), ignoringCase);

    if (takenNames.count (base) == 0)
        return base;

    // Counts up from 2 until a free name is found; the set is finite, so the loop ends. For
    // example, taken {"kick", "Kick 2"} with the suggestion "Kick" gives "Kick 3".
    for (int n = 2;; ++n)
    {
        const auto candidate = base + " " + juce::String (n);
        if (takenNames.count (candidate) == 0)
            return candidate;
    }
}

void KVPresetDialogs::showSavePresetChooser (KVEditor& editor, const juce::String& suggestedName)
{
    const auto folder = KVPresetLibrary::getUserPresetDirectory();
    // The taken names are read before the folder is created.
    const auto taken = getPresetNamesFromDirectory (folder);
    if (! folder.isDirectory())
        folder.createDirectory();

    // The suggested file is the unique name plus ".pk16" in the user folder.
    const auto initialFile = folder.getChildFile (uniqueSaveName (taken, suggestedName) + ".pk16");

    // The preset row holds the chooser; handleSaveChooserResult drops it.
    auto& chooser = editor.getPresetRow().makeFileChooser (kSaveTitle, initialFile);

    juce::Component::SafePointer<KVEditor> safeEditor (&editor);
    presenter().launchSaveChooser (chooser, initialFile, [safeEditor] (const juce::File& chosen)
                                   {
                                       if (auto* e = safeEditor.getComponent())
                                           handleSaveChooserResult (*e, chosen);
                                   });
}

void KVPresetDialogs::handleSaveChooserResult (KVEditor& editor, const juce::File& chosen)
{
    // Dropped first, for every result including a cancelled one.
    editor.getPresetRow().dropFileChooser();
    if (chosen == juce::File())
        return;

    auto& instance = editor.getInstance();
    const auto userFolder = KVPresetLibrary::getUserPresetDirectory();
    // Parent folders are compared by full path, ignoring letter case; any other folder is refused
    // with a message.
    if (! chosen.getParentDirectory().getFullPathName().equalsIgnoreCase (userFolder.getFullPathName()))
    {
        presenter().showMessage ("Use User Presets",
                                 "Factory presets are read-only. Save edited presets in the User folder.");
        return;
    }

    // The chosen file name is sanitised again; if nothing is left, the save ends silently.
    const auto name = KVPresetLibrary::sanitisePresetName (chosen.getFileNameWithoutExtension());
    if (name.isEmpty())
        return;

    // An existing name in any letter case is refused rather than overwritten. The suggested name
    // was unique, but a name typed or picked in the dialog may not be.
    if (containsIgnoringCase (getPresetNamesFromDirectory (userFolder), name))
    {
        presenter().showMessage ("Preset Exists", "A preset named \"" + name
                                                      + "\" already exists. Choose a new name to avoid overwriting it.");
        return;
    }

    // On success the controls are refreshed and an open browser reloads its list; on failure the
    // save-failed message is shown.
    if (instance.presetLibrary.savePreset (name, false))
    {
        editor.refreshPresetControls();
        if (auto* browser = editor.getPresetRow().getBrowser())
            browser->reload();
    }
    else
    {
        showSaveFailed (name);
    }
}

//==============================================================================
void KVPresetDialogs::deleteCurrentPreset (KVEditor& editor)
{
    const auto current = readCurrentPreset (editor.getInstance());
    const auto& name = current.name;
    // Init and non-user presets cannot be deleted; nothing is asked.
    if (namesInit (name) || current.source != Source::User)
        return;

    // The question is about the file that was loaded; without one, the file of the name.
    const auto file = current.file.isNotEmpty() ? juce::File (current.file) : juce::File();

    auto question = deleteQuestion ("Delete preset \"" + name + "\"?");
    question.returnFocusTo = &editor;
    juce::Component::SafePointer<KVEditor> safeEditor (&editor);
    // The name and file are captured at asking time, so the answer deletes what was asked about
    // even if the current sound changed meanwhile.
    presenter().ask (question, [safeEditor, name, file] (int result)
                     {
                         if (auto* e = safeEditor.getComponent())
                             answerDeleteQuestion (*e, result, name, file);
                     });
}

void KVPresetDialogs::answerDeleteQuestion (KVEditor& editor, int result, const juce::String& askedName,
                                            const juce::File& askedFile)
{
    if (result != 1)
        return;

    auto& instance = editor.getInstance();
    const auto clean = KVPresetLibrary::sanitisePresetName (askedName);
    // If no file was asked about, the library's file for the cleaned name is used; an Init name is
    // never deleted, and deleteUserPresetFile accepts only files directly in the user folder.
    const auto file = askedFile != juce::File() ? askedFile : instance.presetLibrary.getPresetFile (clean);
    const bool deleted = ! namesInit (clean) && deleteUserPresetFile (file);

    if (deleted)
    {
        // Init replaces the current sound only when the current sound was the deleted file; the
        // host is told in either case.
        replaceDeletedCurrentPreset (instance, file, clean);
        notifyHostOfPresetListChange (instance);
    }
    else
    {
        showDeleteFailed (askedName);
    }

    // Refreshed after a Delete answer, whether the deletion succeeded or failed.
    editor.refreshPresetControls();
}
