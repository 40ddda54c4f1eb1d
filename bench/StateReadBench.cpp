// Reading host states of hostile shapes: thread CPU time of setStateInformation and of the
// getStateInformation that follows, median of several runs, side by side with an ordinary state
// read in the same run. The shapes are the ones damaged or hostile hosts have handed over: many
// root attributes, unknown elements between duplicate parameters, many unknown parameters, and
// documents of the largest accepted size (16 MiB) in several shapes.
//   pulskar_bench_statereadbench [part of a case name]

#include "BenchSupport.h"
#include "state/DocumentReader.h"

#include <juce_events/juce_events.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Counts only the CPU time of this thread, so other processes and waiting do not enter the
// figures.
double threadSeconds()
{
    // Platform: POSIX thread CPU clock (Linux, macOS).
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Appends item(0), item(1), … until the text reaches at least bytes. It may overshoot by up to one
// item, and it returns an empty string when bytes is 0.
std::string repeated (size_t bytes, const std::function<std::string (size_t)>& item)
{
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i)
        text += item (i);
    return text;
}

// Wraps text the way a host state is laid out: the magic number, the text length (which excludes
// the trailing zero byte), the text itself and then one zero byte.
juce::MemoryBlock envelope (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) kv::state::kHostStateMagic);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Sorts a copy of the timings and takes the middle element. For an even count this is the upper of
// the two middle values. Every case here uses an odd number of runs.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

juce::String only; // with an argument, only the cases whose name contains it

// Each run uses a fresh processor, so one read cannot warm the next. The read and the save that
// follows it are timed separately. The printed size is that of the last run's save.
void run (const char* name, const juce::MemoryBlock& state, int runs)
{
    // Case-sensitive substring filter on the case name.
    if (only.isNotEmpty() && ! juce::String (name).contains (only))
        return;
    std::vector<double> readTimes, writeTimes;
    size_t written = 0;
    for (int r = 0; r < runs; ++r)
    {
        KVProcessor p;
        const double t0 = threadSeconds();
        p.setStateInformation (state.getData(), (int) state.getSize());
        const double t1 = threadSeconds();
        juce::MemoryBlock out;
        p.getStateInformation (out);
        const double t2 = threadSeconds();
        readTimes.push_back (t1 - t0);
        writeTimes.push_back (t2 - t1);
        written = out.getSize();
    }
    std::printf ("%-72s %9.2f MB  read %9.2f ms  next save %7.2f ms (%6zu bytes)\n", name,
                 (double) state.getSize() / 1.0e6, median (readTimes) * 1.0e3, median (writeTimes) * 1.0e3, written);
    // Flushed after every case, so results appear while the long 16 MiB cases are still running.
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1)
        only = argv[1];
    bench::PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    // The root opening tag shared by most cases, plus one valid parameter element.
    const std::string open = "<ORRAKV currentPresetName=\"Doc\" modDestinationSchema=\"4\" lfoDestinationSchema=\"5\">";
    const std::string cutoff = "<PARAM id=\"cutoff\" value=\"440\"/>";
    // Stays 256 bytes under the document size limit, leaving room for the root element's text
    // around the repeated part.
    const size_t largest = kv::state::kMaxDocumentBytes - 256;

    // The state of an untouched processor, used as the baseline timing.
    juce::MemoryBlock ordinary;
    {
        KVProcessor p;
        p.getStateInformation (ordinary);
    }
    run ("reference: an ordinary state", ordinary, 7);

    run ("30k root attributes",
         envelope ("<ORRAKV currentPresetName=\"Doc\" "
                   + repeated (300000, [] (size_t i) { return "a" + std::to_string (i) + "=\"" + std::to_string (i) + "\" "; })
                   + ">" + cutoff + "</ORRAKV>"),
         5);
    // Shorter items than the case above, so the same idea yields more attributes per byte.
    run ("100k root attributes",
         envelope ("<ORRAKV currentPresetName=\"Doc\" "
                   + repeated (1200000, [] (size_t i) { return "a" + std::to_string (i) + "=\"1\" "; }) + ">" + cutoff
                   + "</ORRAKV>"),
         5);
    // Every unknown element is followed by another cutoff parameter, so the reader has to deal
    // with duplicate ids spread through the whole document.
    run ("4.5 MB of unknown elements between duplicate ids",
         envelope (open + cutoff
                   + repeated (4500000, [] (size_t i) {
                         return "<X n=\"" + std::to_string (i) + "\"/><PARAM id=\"cutoff\" value=\"9000\"/>";
                     })
                   + "</ORRAKV>"),
         5);
    run ("100k unknown parameters",
         envelope (open + cutoff
                   + repeated (3500000, [] (size_t i) { return "<PARAM id=\"future" + std::to_string (i) + "\" value=\"1\"/>"; })
                   + "</ORRAKV>"),
         5);

    // The root tag closes itself, so the document consists almost entirely of attribute names with
    // empty values.
    run ("16 MiB: root attributes of different names",
         envelope ("<ORRAKV " + repeated (largest, [] (size_t i) { return "n" + std::to_string (i) + "=\"\" "; }) + "/>"), 3);
    run ("16 MiB: children with attributes of different names (refused by count)",
         envelope (open + repeated (largest, [] (size_t i) { return "<E n" + std::to_string (i) + "=\"1\"/>"; }) + "</ORRAKV>"),
         3);
    run ("16 MiB: elements of different names (refused)",
         envelope (open + repeated (largest, [] (size_t i) { return "<E" + std::to_string (i) + "/>"; }) + "</ORRAKV>"), 3);
    run ("0.8 MB: 200k empty sibling elements",
         envelope (open + repeated (800000, [] (size_t) { return std::string ("<E/>"); }) + "</ORRAKV>"), 3);
    run ("16 MiB: empty sibling elements (refused by count)",
         envelope (open + repeated (largest, [] (size_t) { return std::string ("<E/>"); }) + "</ORRAKV>"), 3);
    run ("16 MiB: duplicate parameter children (refused by count)",
         envelope (open + repeated (largest, [] (size_t) { return std::string ("<PARAM id=\"cutoff\" value=\"300\"/>"); })
                   + "</ORRAKV>"),
         3);
    // Dropping the last character of open removes its closing '>', so the huge attribute can be
    // appended inside the root tag.
    run ("16 MiB: one attribute value",
         envelope (open.substr (0, open.size() - 1) + " big=\"" + std::string (largest, 'x') + "\">" + cutoff + "</ORRAKV>"), 3);
    // The "<a>" tags are never closed, so the nesting depth grows with every item.
    run ("16 MiB: nested elements (refused by depth)",
         envelope (open + repeated (largest / 2, [] (size_t) { return std::string ("<a>"); }) + "</ORRAKV>"), 3);
    // The whole value of attribute e is made of "&amp;" references, each of which the reader has
    // to resolve.
    run ("16 MiB: entity references (refused)",
         envelope (open.substr (0, open.size() - 1) + " e=\"" + repeated (largest, [] (size_t) { return std::string ("&amp;"); })
                   + "\">" + cutoff + "</ORRAKV>"),
         3);

    // A short host state naming a user preset file with 20k root attributes: the state is compared
    // with the file, so the file is read and fingerprinted as well.
    {
        // Writes a user preset file containing the default state plus 20k extra root attributes.
        // The processor then loads that file, and its resulting host state is timed.
        KVProcessor p;
        std::string attributes = repeated (200000, [] (size_t i) { return "w" + std::to_string (i) + "=\"" + std::to_string (i) + "\" "; });
        // The text is written on a single line without a header, so the first "<ORRAKV " is the
        // root tag, and the attributes are inserted right after the tag name.
        auto text = p.stateDocument.createStateXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        text = text.replaceFirstOccurrenceOf ("<ORRAKV ", "<ORRAKV " + juce::String (attributes));
        // The directory is created first so that the preset file can be written into it.
        KVPresetLibrary::getUserPresetDirectory().createDirectory();
        const auto file = KVPresetLibrary::getUserPresetDirectory().getChildFile ("Wide.pk16");
        file.replaceWithText (text);
        p.presetLibrary.loadPreset ({ kv::PresetSource::User, "Wide", file });
        juce::MemoryBlock state;
        p.getStateInformation (state);
        run ("host state naming a user preset with 20k attributes", state, 5);
    }
    return 0;
}
