// pulskar_yardsticks: measures sounds the way the library test does (tests/LibraryYardsticks.h):
// one hit of each preset (note 60, full velocity), its figures by category, the promises of its
// name and tags, and its distance to every other sound over time and frequency.
//
//   pulskar_yardsticks [--markdown <file>] <preset files or folders>...
//
// Prints the figures per sound, the table per category and the crowding; --markdown also writes
// the figures per sound as a Markdown table (make_presets.py puts it into docs/sound-library.md).
// Each sound's category and tags come from its preset document.

#include "LibraryYardsticks.h"
#include "sound/OneShot.h"
#include "state/InstanceProcessor.h"
#include "state/SoundCategories.h"

#include <juce_events/juce_events.h>
#include <cstdio>
#include <cstdlib>

namespace y = test::yardsticks;

// Loads each given preset into one shared instance, renders and measures one hit of it, then
// prints the sound and category tables, crowding per category, close pairs and the promises. It
// returns 1 when no file is given, a preset fails to load or the Markdown file cannot be written,
// and 0 otherwise.
int main (int argc, char** argv)
{
    juce::File markdown;
    juce::Array<juce::File> files;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        // The argument after "--markdown" is always its file. A trailing "--markdown" with nothing
        // after it falls to the else branch and is taken as a preset path.
        if (a == "--markdown" && i + 1 < argc)
            markdown = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else
        {
            const auto f = juce::File::getCurrentWorkingDirectory().getChildFile (a);
            // Only the folder's own .pk16 files are taken; the search does not go into subfolders.
            if (f.isDirectory())
                files.addArray (f.findChildFiles (juce::File::findFiles, false, "*.pk16"));
            else
                files.add (f);
        }
    }
    if (files.isEmpty())
    {
        std::fprintf (stderr, "usage: pulskar_yardsticks [--markdown <file>] <preset files or folders>...\n");
        return 1;
    }
    // Sorting by path fixes the order of the rows and pair listings, whatever order the arguments
    // or folder listings came in.
    files.sort();

    // The instance installs its factory presets: keep it away from the real user folders.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("pulskar-yardsticks-" + juce::String (juce::Time::currentTimeMillis()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    // All three variables must be set before the processor below is constructed, since
    // construction installs the factory presets.
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    y::Library library;
    {
        // A single processor serves every file: each loadPreset replaces the sound before
        // captureSound reads the tree state. The braces destroy it before the temporary home is
        // deleted.
        KVInstanceProcessor processor;
        for (const auto& file : files)
        {
            const auto document = juce::parseXML (file);
            // The document is parsed on its own because category and tags are read from its root
            // attributes. A file must both parse and load, or the run stops before any table is
            // printed.
            if (document == nullptr || ! processor.presetLibrary.loadPreset ({ kv::PresetSource::User, file.getFileNameWithoutExtension(), file }))
            {
                std::fprintf (stderr, "pulskar_yardsticks: could not load %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
            auto f = y::measure (kv::oneshot::render (kv::oneshot::captureSound (processor.treeState, 48000.0)), 48000.0);
            f.name = file.getFileNameWithoutExtension().toStdString();
            f.category = document->getStringAttribute ("category").toStdString();
            f.tags = document->getStringAttribute ("tags").toStdString();
            library.add (std::move (f));
        }
    }
    // Distances are computed once, after every sound is added, because each sound is compared with
    // all the others; the result is indexed [a][b].
    library.measureDistances();
    home.deleteRecursively();

    const std::vector<std::string> categories (std::begin (kv::kSoundCategories), std::end (kv::kSoundCategories));
    std::printf ("%s\n%s\n", y::soundTable (library).c_str(), y::categoryTable (library, categories).c_str());
    std::printf ("groups within 4 dB: %d, 6 dB: %d, 8 dB: %d of %d sounds\n", y::groupsWithin (library.distance, 4.0),
                 y::groupsWithin (library.distance, 6.0), y::groupsWithin (library.distance, 8.0), (int) library.sounds.size());
    for (const auto& category : categories)
    {
        int pairs = 0, within8 = 0;
        // Starting b at a + 1 counts each unordered pair once, so a category of 5 sounds gives 10
        // pairs.
        for (size_t a = 0; a < library.sounds.size(); ++a)
            for (size_t b = a + 1; b < library.sounds.size(); ++b)
                if (library.sounds[a].category == category && library.sounds[b].category == category)
                {
                    ++pairs;
                    within8 += library.distance[a][b] < 8.0 ? 1 : 0;
                }
        std::printf ("%-11s pairs within 8 dB: %d of %d\n", category.c_str(), within8, pairs);
    }
    // Close pairs are listed across categories, not only within one.
    for (size_t a = 0; a < library.sounds.size(); ++a)
        for (size_t b = a + 1; b < library.sounds.size(); ++b)
            if (library.distance[a][b] < 5.0)
                std::printf ("close: %-20s %-20s %.2f dB\n", library.sounds[a].name.c_str(), library.sounds[b].name.c_str(),
                             library.distance[a][b]);
    // A promise is printed only when both of its sounds were measured. The comparison is strict,
    // so equal measures count as NOT KEPT.
    for (const auto& p : y::promises())
        if (const auto *a = library.find (p.first), *b = library.find (p.second); a != nullptr && b != nullptr)
            std::printf ("%-58s %s\n", p.what.c_str(), (p.firstLarger ? p.measure (*a) > p.measure (*b) : p.measure (*a) < p.measure (*b)) ? "kept" : "NOT KEPT");

    // A default File means --markdown was not given.
    if (markdown != juce::File())
    {
        juce::String text;
        for (const auto& category : categories)
        {
            // Every category gets its heading and table header, even one with no sounds in it.
            text << "\n### " << category << "\n\n| sound | -20 dB | -40 dB | main Hz | nearest | yardsticks |\n|---|---|---|---|---|---|\n";
            for (size_t i = 0; i < library.sounds.size(); ++i)
            {
                const auto& f = library.sounds[i];
                if (f.category != category)
                    continue;
                juce::String checks;
                for (const auto& c : library.checks[i])
                    checks << (checks.isEmpty() ? "" : "; ") << c.yardstick << ": " << c.figure << (c.met ? "" : " (not met)");
                const auto near = library.nearest (i);
                // Fall times go from seconds to whole milliseconds (0.1234 s gives 123 ms), and
                // the nearest distance is shown with one decimal.
                text << "| " << f.name << (f.original ? " (first)" : "") << " | " << juce::roundToInt (1000.0 * f.fall20) << " ms | "
                     << juce::roundToInt (1000.0 * f.fall40) << " ms | " << juce::roundToInt (f.mainHz) << " | "
                     << library.sounds[near.first].name << " " << juce::String (near.second, 1) << " dB | "
                     << (checks.isEmpty() ? juce::String ("-") : checks) << " |\n";
            }
        }
        // trimStart drops the blank line before the first heading. A write failure returns 1 even
        // though the tables were already printed.
        if (! markdown.replaceWithText (text.trimStart() + "\n", false, false, "\n"))
            return 1;
    }
    return 0;
}
