// Fuzzes everything that reads documents from outside the instrument: host state blobs
// (setStateInformation), document texts (restoreStateFromXml, the fingerprint), preset files
// (loadPreset) and the component state a VST3 host hands the built bundle, through the framework's
// VST3 wrapper. The first input byte picks the reader; the rest is its input.
//
// After every input the instrument must still be whole: every parameter finite and inside its
// range, a state it can read back without a number that is not finite, and a document tree inside
// the reader's limits.

#include "state/InstanceProcessor.h"
#include "state/DocumentReader.h"
#include "../tests/host/Vst3ComponentState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>

namespace
{
struct Fixture
{
    juce::File home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<KVInstanceProcessor> processor;
    juce::File presetFile;
    std::unique_ptr<juce::AudioPluginInstance> vst3; // the built bundle, hosted as a DAW hosts it
};

Fixture* fixture = nullptr;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "pulskar_fuzz_state: %s\n", what);
    std::abort();
}

// The tree a document reads as stays inside the reader's limits: depth, elements, attributes.
void checkTreeWithinLimits (const juce::XmlElement& root)
{
    // Iterative, so a deep tree cannot overflow the checker itself.
    struct Item
    {
        const juce::XmlElement* element;
        int depth;
    };
    std::vector<Item> stack { { &root, 1 } };
    int elements = 0;
    while (! stack.empty())
    {
        const auto item = stack.back();
        stack.pop_back();
        if (item.depth > kv::state::kMaxElementDepth)
            fail ("the reader built a tree deeper than its limit");
        if (++elements > kv::state::kMaxElementsPerDocument)
            fail ("the reader built more elements than its limit");
        if (item.element->getNumAttributes() > kv::state::kMaxAttributesPerElement)
            fail ("the reader kept more attributes than its limit");
        for (auto* child : item.element->getChildIterator())
            if (! child->isTextElement())
                stack.push_back ({ child, item.depth + 1 });
    }
}

void checkHoldsOnlyNumbers (const juce::MemoryBlock& state)
{
    const auto text = state.toString().toLowerCase();
    for (auto* spelling : { "\"nan", "\"-nan", "\"inf", "\"-inf" })
        if (text.contains (spelling))
            fail ("the instrument wrote a number that is not finite");
}

void checkInstrumentIsWhole (KVInstanceProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const float value = p.treeState.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            fail ("a parameter holds a value outside its range");
    }

    juce::MemoryBlock state;
    p.getStateInformation (state);
    if (kv::state::readHostStateDocument (state.getData(), (int) state.getSize()) == nullptr)
        fail ("the instrument wrote a state it cannot read");
    checkHoldsOnlyNumbers (state);
}

// The framework's VST3 wrapper reads its private data from the end of a component state and
// trusts the 64-bit size stored before "JUCEPrivateData" (README, known limitations). Inputs whose
// size points outside the data would crash the wrapper before the instrument sees them.
bool wrapperTrustsABadPrivateDataSize (const uint8_t* data, size_t size)
{
    static constexpr char identifier[] = "JUCEPrivateData";
    constexpr size_t identifierSize = sizeof (identifier) - 1;
    if (size < identifierSize + 8 || std::memcmp (data + size - identifierSize, identifier, identifierSize) != 0)
        return false;
    const auto privateSize = (juce::uint64) juce::ByteOrder::littleEndianInt64 (data + size - identifierSize - 8);
    return privateSize > (juce::uint64) (size - identifierSize - 8) || privateSize > (juce::uint64) INT32_MAX;
}


void checkBundleIsWhole (juce::AudioPluginInstance& instance)
{
    for (auto* parameter : instance.getParameters())
    {
        const float value = parameter->getValue();
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            fail ("a parameter of the bundle holds a value outside 0..1");
    }

    const auto component = kv::testing::componentState (instance);
    if (kv::state::readHostStateDocument (component.getData(), (int) component.getSize()) == nullptr)
        fail ("the bundle wrote a component state it cannot read");
    checkHoldsOnlyNumbers (component);
}

juce::MemoryBlock envelope (const uint8_t* data, size_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) kv::state::kHostStateMagic);
    out.writeInt ((int) size);
    out.write (data, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

// libFuzzer's entry points, declared as its own header would.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture = new Fixture();
    fixture->home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("pulskar-fuzz-home-" + juce::String (juce::Time::currentTimeMillis()));
    fixture->home.createDirectory();
    setenv ("HOME", fixture->home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", fixture->home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);

    fixture->juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    fixture->processor = std::make_unique<KVInstanceProcessor>();
    fixture->presetFile = KVPresetLibrary::getUserPresetDirectory().getChildFile ("Fuzzed.pk16");
    KVPresetLibrary::getUserPresetDirectory().createDirectory();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (PULSKAR_VST3_BUNDLE).getFullPathName());  // the folder named without ".."
    juce::String error;
    if (! types.isEmpty())
        fixture->vst3 = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    if (fixture->vst3 == nullptr)
        fail ("the VST3 bundle could not be loaded");
    fixture->vst3->setPlayConfigDetails (0, 2, 48000.0, 512);
    fixture->vst3->prepareToPlay (48000.0, 512);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    auto& p = *fixture->processor;
    p.presetLibrary.loadInitPreset();

    const uint8_t mode = data[0];
    ++data;
    --size;

    switch (mode % 5)
    {
        case 0: // a host state blob as the host hands it over
            p.setStateInformation (data, (int) size);
            break;

        case 1: // the same bytes inside a well-formed envelope, to reach the document reader
        {
            const auto block = envelope (data, size);
            p.setStateInformation (block.getData(), (int) block.getSize());
            break;
        }

        case 2: // a document text: the reader, its limits and the fingerprint
        {
            juce::String text;
            if (! kv::state::decodeUtf8 (data, size, text))
                break;

            if (auto xml = kv::state::parseDocumentText (text))
            {
                checkTreeWithinLimits (*xml);
                p.stateDocument.restoreStateFromXml (*xml, {}, kv::PresetSource::None, {});
                (void) p.stateDocument.calculateSoundFingerprint (xml.get());
            }
            break;
        }

        case 3: // a preset file
        {
            fixture->presetFile.replaceWithData (data, size);
            (void) p.presetLibrary.loadPreset ({ kv::PresetSource::User, "Fuzzed", fixture->presetFile });
            break;
        }

        case 4: // a component state handed to the built bundle by a VST3 host
        {
            if (wrapperTrustsABadPrivateDataSize (data, size))
                return 0;

            kv::testing::setComponentState (*fixture->vst3, data, size);

            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            fixture->vst3->processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        fail ("the bundle played a sample that is not finite");

            checkBundleIsWhole (*fixture->vst3);
            return 0;
        }
    }

    checkInstrumentIsWhole (p);
    return 0;
}
