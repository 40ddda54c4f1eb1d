// Listing many presets: reading the preset folders (getPresetEntries) and opening the editor,
// whose preset row lists every preset, with a user folder of 1,000 to 20,000 presets. Prints the
// thread CPU time (median of several runs) beside two references measured in the same run: the
// bare listing of the folder's files, which any listing has to do, and the same names made unique
// by searching the names taken so far, as the listing once did. "first" is the one listing that
// reads every file's category and tags (later listings take them from memory while the files
// stay as they are).
//
// First, what a start costs with the factory library: the installation on a first start, its
// check on every later start (against the record of the installation), the same check reading
// every preset back (as starts did before the record), the thirteen first presets read back (what
// a start read before the library), and a whole instance built (its program list included).

#include "BenchSupport.h"
#include "editor/PluginEditor.h"
#include "state/FactoryPresets.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace
{
double threadMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

double medianMilliseconds (int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const double start = threadMilliseconds();
        work();
        times.push_back (threadMilliseconds() - start);
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

void fillUserFolder (int count)
{
    auto folder = KVPresetLibrary::getUserPresetDirectory();
    folder.deleteRecursively();
    folder.createDirectory();
    const auto text = KVPresetLibrary::getFactoryPresetDirectory().getChildFile ("Snare.pk16").loadFileAsString();
    juce::Random random (count);
    for (int i = 0; i < count; ++i)
        folder.getChildFile ("Preset " + juce::String::toHexString (random.nextInt64()) + " " + juce::String (i) + ".pk16")
            .replaceWithText (text, false, false, nullptr);
}
} // namespace

void printStartCosts()
{
    const auto folder = KVPresetLibrary::getFactoryPresetDirectory();
    const auto resources = kv::state::getFactoryPresetResources();
    const auto record = folder.getChildFile (".installed");
    constexpr int runs = 9;

    const double first = medianMilliseconds (runs, [&]
    {
        folder.deleteRecursively();
        kv::state::installFactoryPresets (folder);
    });
    const double checked = medianMilliseconds (runs, [&] { kv::state::installFactoryPresets (folder); });
    const double readBack = medianMilliseconds (runs, [&]
    {
        record.deleteFile();
        kv::state::installFactoryPresets (folder);
    });
    const double thirteen = medianMilliseconds (runs, [&]
    {
        for (size_t i = 0; i < std::min<size_t> (13, resources.size()); ++i)
        {
            juce::MemoryBlock data;
            folder.getChildFile (resources[i].fileName).loadFileAsData (data);
        }
        auto found = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false);
        juce::ignoreUnused (found);
    });
    kv::state::installFactoryPresets (folder);
    const double instance = medianMilliseconds (runs, [] { KVProcessor p; });

    std::printf ("starting with %d factory presets (thread CPU, median of %d)\n", (int) resources.size(), runs);
    std::printf ("  first start, everything written         %8.2f ms\n", first);
    std::printf ("  later start, checked by its record      %8.2f ms\n", checked);
    std::printf ("  later start, every preset read back     %8.2f ms\n", readBack);
    std::printf ("  the thirteen first presets read back    %8.2f ms  (a start before the library)\n", thirteen);
    std::printf ("  a whole instance built                  %8.2f ms\n\n", instance);
}

int main()
{
    bench::PrivateHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    KVProcessor processor;
    printStartCosts();

    std::printf ("%7s  %12s  %12s  %12s  %14s  %14s  %14s\n", "presets", "files only", "first", "entries", "search-unique",
                 "editor opens", "editor, none");
    for (const int count : { 1000, 5000, 20000 })
    {
        fillUserFolder (count);
        const auto folder = KVPresetLibrary::getUserPresetDirectory();
        const int runs = count > 5000 ? 3 : 5;
        const double first = medianMilliseconds (1, [&] { auto e = processor.presetLibrary.getPresetEntries(); juce::ignoreUnused (e); });

        const double files = medianMilliseconds (runs, [&]
        {
            auto found = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.pk16");
            juce::ignoreUnused (found);
        });
        const double entries = medianMilliseconds (runs, [&] { auto e = processor.presetLibrary.getPresetEntries(); juce::ignoreUnused (e); });
        const double searching = count > 5000 ? -1.0 : medianMilliseconds (runs, [&]
        {
            juce::StringArray names;
            for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.pk16"))
                names.addIfNotAlreadyThere (file.getFileNameWithoutExtension());
        });
        const double opening = medianMilliseconds (runs, [&] { KVEditor editor (processor); });

        folder.deleteRecursively();
        const double openingEmpty = medianMilliseconds (runs, [&] { KVEditor editor (processor); });

        if (searching < 0.0)
            std::printf ("%7d  %9.1f ms  %9.1f ms  %9.1f ms  %14s  %11.1f ms  %11.1f ms\n", count, files, first, entries, "(skipped)", opening, openingEmpty);
        else
            std::printf ("%7d  %9.1f ms  %9.1f ms  %9.1f ms  %11.1f ms  %11.1f ms  %11.1f ms\n", count, files, first, entries, searching, opening, openingEmpty);
    }
    return 0;
}
