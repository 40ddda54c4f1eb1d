/*
 * Stores learned MIDI controller bindings as a CONTROLLERS element and kit routing as root
 * attributes, and reads both back. createControllersXml and readControllersXml are inverses; the
 * reader checks each entry against the bindings it is given, so the result only names learnable
 * parameters. saveAsDefault wraps the element in its own settings root, and loadDefault accepts
 * only a file with that root.
 */
#include "ControllerDocument.h"
#include "DocumentReader.h"
#include "PlatformFiles.h"
#include "PresetLibrary.h"
#include "StateInternals.h"

#include <algorithm>
#include <array>

namespace kv::controllers
{
namespace
{
constexpr const char* kNumberAttribute = "number";
constexpr const char* kSettingsTag = "PULSKAR16SETTINGS";

// A whole number written as the instrument writes it (digits with an optional minus); anything
// else (fractions, exponents, words, empty text) is not one.
bool readWholeNumber (const juce::String& text, int& result)
{
    // "007" reads as 7, while "+5", "-", "1.0" and "1e3" are refused. At most six digits keeps
    // getIntValue inside int.
    const auto trimmed = text.trim();
    const auto digits = trimmed.startsWithChar ('-') ? trimmed.substring (1) : trimmed;
    if (digits.isEmpty() || digits.length() > 6 || ! digits.containsOnly ("0123456789"))
        return false;
    result = trimmed.getIntValue();
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> createControllersXml (const MidiCcBindings& bindings)
{
    auto element = std::make_unique<juce::XmlElement> (kControllersTag);
    for (const auto& [controller, index] : bindings.learnedBindings())
    {
        auto* entry = element->createNewChildElement (kControllerTag);
        entry->setAttribute (kNumberAttribute, controller);
        entry->setAttribute (state::attr::id, bindings.parameterIdOf (index));
    }
    return element;
}

std::vector<MidiCcBindings::Learned> readControllersXml (const juce::XmlElement& element, const MidiCcBindings& bindings)
{
    std::vector<MidiCcBindings::Learned> result;
    // Whichever entry comes first wins both its controller number and its parameter.
    std::array<bool, MidiCcBindings::kNumControllers> controllerTaken {};
    std::vector<int> parametersTaken;
    int entries = 0;

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        // Every CC child counts toward kMaxEntries, including the ones dropped below. Children
        // with other tags are skipped without counting.
        if (! child->hasTagName (kControllerTag) || ++entries > kMaxEntries)
            continue;

        int controller = -1;
        if (! readWholeNumber (child->getStringAttribute (kNumberAttribute), controller)
            || ! MidiCcBindings::isLearnable (controller) || controllerTaken[(size_t) controller])
            continue;

        // A negative index means the id names no parameter a controller may move.
        const int index = bindings.learnableIndexOf (child->getStringAttribute (state::attr::id));
        if (index < 0 || std::find (parametersTaken.begin(), parametersTaken.end(), index) != parametersTaken.end())
            continue;

        // Both marks are set only for a kept entry, so a dropped entry blocks neither its number
        // nor its parameter.
        controllerTaken[(size_t) controller] = true;
        parametersTaken.push_back (index);
        result.emplace_back (controller, index);
    }
    return result;
}

const juce::XmlElement* findControllers (const juce::XmlElement& document)
{
    for (auto* child = document.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->getTagName().equalsIgnoreCase (kControllersTag))
            return child;
    return nullptr;
}

void removeControllers (juce::XmlElement& document)
{
    for (auto* child = document.getFirstChildElement(); child != nullptr;)
    {
        // The next sibling is taken first, because removeChildElement with true deletes child.
        auto* next = child->getNextElement();
        if (child->getTagName().equalsIgnoreCase (kControllersTag))
            document.removeChildElement (child, true);
        child = next;
    }
}

void writeRouting (const KVEngine::MidiRouting& routing, juce::XmlElement& root)
{
    // Relaxed loads are enough: only the values are written, and nothing is ordered against them.
    root.setAttribute (state::attr::midiChannel, routing.channel.load (std::memory_order_relaxed));
    root.setAttribute (state::attr::triggerNote, routing.triggerNote.load (std::memory_order_relaxed));
}

void readRouting (const juce::XmlElement& root, KVEngine::MidiRouting& routing)
{
    // An absent attribute leaves the target alone, while a present one always stores a value. For
    // example, midiChannel="17" or "abc" stores 0.
    const auto read = [&root] (const char* name, int minimum, int maximum, int fallback, std::atomic<int>& target) {
        if (! root.hasAttribute (name))
            return;
        int value = fallback;
        if (! readWholeNumber (root.getStringAttribute (name), value) || value < minimum || value > maximum)
            value = fallback;
        target.store (value, std::memory_order_relaxed);
    };
    read (state::attr::midiChannel, 0, 16, 0, routing.channel);
    read (state::attr::triggerNote, -1, 127, -1, routing.triggerNote);
}

juce::File defaultSettingsFile()
{
    return KVPresetLibrary::getPresetRootDirectory().getChildFile ("Settings.xml");
}

bool saveAsDefault (const MidiCcBindings& bindings)
{
    juce::XmlElement settings (kSettingsTag);
    // release hands the element to settings, which then owns and deletes it.
    settings.addChildElement (createControllersXml (bindings).release());
    const auto text = settings.toString();
    const auto file = defaultSettingsFile();
    // The && means no write is tried when the folder cannot be created.
    return file.getParentDirectory().createDirectory()
           && state::writeFileSafely (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool loadDefault (MidiCcBindings& bindings)
{
    const auto document = state::readDocumentFile (defaultSettingsFile());
    // A missing or unreadable file, or a different root tag, returns false and leaves the bindings
    // untouched.
    if (document == nullptr || ! document->hasTagName (kSettingsTag))
        return false;
    const auto* element = findControllers (*document);
    if (element == nullptr)
        return false;
    // The bindings are replaced wholesale, so an empty CONTROLLERS element clears them and still
    // returns true.
    bindings.setLearnedBindings (readControllersXml (*element, bindings));
    return true;
}
} // namespace kv::controllers
