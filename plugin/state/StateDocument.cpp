// The state document: one XML document describes a sound. It is the host's project data (in the
// framework's XML-in-binary envelope), the content of preset files and the input of the sound
// fingerprint.

#include "StateDocument.h"
#include "Instance.h"
#include "ControllerDocument.h"
#include "DocumentReader.h"
#include "StateInternals.h"

#include <cmath>
#include <set>

namespace kv::state
{
const char* presetSourceText (kv::PresetSource source) noexcept
{
    switch (source)
    {
        case kv::PresetSource::Factory: return "factory";
        case kv::PresetSource::User: return "user";
        case kv::PresetSource::Legacy: return "legacy";
        case kv::PresetSource::None: break;
    }
    return "";
}

kv::PresetSource presetSourceFromText (const juce::String& text) noexcept
{
    if (text == "factory") return kv::PresetSource::Factory;
    if (text == "user") return kv::PresetSource::User;
    if (text == "legacy") return kv::PresetSource::Legacy;
    return kv::PresetSource::None;
}

juce::XmlElement* findChildWithId (juce::XmlElement& document, const juce::String& id)
{
    for (auto* child : document.getChildIterator())
        if (child->getStringAttribute (attr::id) == id)
            return child;
    return nullptr;
}

void removePatchCables (juce::XmlElement& document)
{
    for (auto* child : document.getChildIterator())
    {
        if (! child->isTextElement() && child->getTagName().equalsIgnoreCase (kPatchCablesTag))
        {
            document.removeChildElement (child, true);
            return;
        }
    }
}

bool hasInstrumentRoot (const juce::XmlElement& document)
{
    return document.getTagName().equalsIgnoreCase (kRootTag);
}

void setParameterValueExactly (juce::RangedAudioParameter& parameter, float value)
{
    // What the parameter tree reports after the parameter was set to a normalised value n.
    const auto reported = [&parameter] (float n) {
        return parameter.convertFrom0to1 (parameter.convertTo0to1 (parameter.convertFrom0to1 (n)));
    };

    float best = parameter.convertTo0to1 (value);
    float bestError = std::abs (reported (best) - value);
    const float direction = reported (best) < value ? 1.0f : 0.0f;

    float n = best;
    for (int i = 0; i < 8 && bestError > 0.0f; ++i)
    {
        n = std::nextafter (n, direction);
        if (n < 0.0f || n > 1.0f)
            break;
        const float error = std::abs (reported (n) - value);
        if (error < bestError)
        {
            best = n;
            bestError = error;
        }
    }

    parameter.setValueNotifyingHost (best);
}

juce::int64 hashText (const juce::String& text) noexcept
{
    juce::uint64 h = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        h = h * 101 + (juce::uint64) (juce::uint32) p.getAndAdvance();
    return (juce::int64) h;
}
} // namespace kv::state

namespace
{
using namespace kv::state;

// A destination choice as the migrations read it: the number rounded half away from zero,
// 0 when it is missing or not a number.
int readRoundedChoice (const juce::XmlElement& child)
{
    const auto number = readNumber (child.getStringAttribute (attr::value));
    double v = 0.0;
    switch (number.kind)
    {
        case Number::Kind::Finite: v = number.value; break;
        case Number::Kind::PlusInfinity: v = 1.0e6; break;
        case Number::Kind::MinusInfinity: v = -1.0e6; break;
        case Number::Kind::NotANumber: v = 0.0; break;
    }
    return (int) std::round (juce::jlimit (-1.0e6, 1.0e6, v));
}

int readSchema (const juce::XmlElement& document, const char* name)
{
    return document.hasAttribute (name) ? readInteger (document.getStringAttribute (name)) : 1;
}

// What the instrument keeps of a document that it does not know: a newer version's parameters
// and flags survive a round trip through this one, while a damaged or hostile document cannot make
// every later save large and slow.
constexpr int kMaxKeptUnknownAttributes = 64;
constexpr int kMaxKeptUnknownChildren = 256;
constexpr int kMaxAttributesOfKeptChild = 16;
constexpr int kMaxKeptValueLength = 1024;

bool isKnownRootAttribute (const juce::String& name)
{
    for (auto* known : { attr::currentPresetName, attr::currentPresetSource, attr::pageBInitialised, attr::chainMode,
                         attr::modDestinationSchema, attr::lfoDestinationSchema, attr::hostProgram, attr::valueReadout,
                         attr::editorWidth, attr::editorHeight, attr::midiChannel, attr::triggerNote })
        if (name == known)
            return true;
    return false;
}

// Text that a number printer writes for a value that is not finite ("nan", "-inf", "1e999"...).
bool spellsNonFiniteNumber (const juce::String& text)
{
    const auto number = readNumber (text);
    if (number.kind == Number::Kind::PlusInfinity || number.kind == Number::Kind::MinusInfinity)
        return true;
    auto trimmed = text.trim();
    if (trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+'))
        trimmed = trimmed.substring (1);
    return trimmed.startsWithIgnoreCase ("nan");
}

// A document as the instrument reads it, in one pass over the root's attributes and children.
struct DocumentView
{
    // By parameter index: the first child naming the parameter (later ones do not count).
    std::vector<const juce::XmlElement*> parameterChildren;

    // Unknown children kept, in document order: small flat elements without non-finite numbers.
    // (Unknown attributes and children longer than kMaxKeptValueLength are not kept either.)
    std::vector<const juce::XmlElement*> unknownChildren;

    // Unknown root attributes kept, in document order, each name once (the first).
    std::vector<std::pair<juce::String, juce::String>> unknownAttributes;
};

bool isKeptUnknownChild (const juce::XmlElement& child)
{
    if (child.isTextElement() || child.getFirstChildElement() != nullptr)
        return false;

    int count = 0;
    for (int i = 0; child.getAttributeName (i).isNotEmpty(); ++i)
    {
        const auto value = child.getAttributeValue (i);
        if (++count > kMaxAttributesOfKeptChild || value.length() > kMaxKeptValueLength || spellsNonFiniteNumber (value))
            return false;
    }
    return true;
}

// Reads the root attributes by taking them off `document` one at a time from the front (looking
// attributes up by index or name walks the whole list each time), so `document` is left without
// attributes: read the known ones first.
DocumentView viewDocument (juce::XmlElement& document, const juce::AudioProcessorValueTreeState& tree)
{
    DocumentView view;
    view.parameterChildren.assign ((size_t) tree.processor.getParameters().size(), nullptr);

    std::set<juce::String> unknownNames;
    for (;;)
    {
        const auto name = document.getAttributeName (0);
        if (name.isEmpty())
            break;

        if ((int) view.unknownAttributes.size() < kMaxKeptUnknownAttributes && ! isKnownRootAttribute (name)
            && unknownNames.count (name) == 0)
        {
            const auto value = document.getAttributeValue (0);
            unknownNames.insert (name);
            if (value.length() <= kMaxKeptValueLength && ! spellsNonFiniteNumber (value))
                view.unknownAttributes.emplace_back (name, value);
        }
        document.removeAttribute (juce::Identifier (name));
    }

    for (auto* child = document.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        const auto* parameter = child->hasAttribute (attr::id) ? tree.getParameter (child->getStringAttribute (attr::id))
                                                               : nullptr;
        if (child->getTagName().equalsIgnoreCase (kv::controllers::kControllersTag))
        {
            // The studio's controllers belong to the project, not to the sound (read by the host
            // state alone).
        }
        else if (parameter != nullptr)
        {
            const auto index = (size_t) parameter->getParameterIndex();
            if (index < view.parameterChildren.size() && view.parameterChildren[index] == nullptr)
                view.parameterChildren[index] = child;
        }
        else if ((int) view.unknownChildren.size() < kMaxKeptUnknownChildren && isKeptUnknownChild (*child))
        {
            view.unknownChildren.push_back (child);
        }
    }
    return view;
}

// The value a parameter takes for a stored value: the number clamped to its range, the default for
// text that is no number.
float storedValue (const juce::RangedAudioParameter& parameter, const juce::XmlElement& child)
{
    const auto& range = parameter.getNormalisableRange();
    float v = parameter.convertFrom0to1 (parameter.getDefaultValue());

    if (child.hasAttribute (attr::value))
    {
        const auto number = readNumber (child.getStringAttribute (attr::value));
        switch (number.kind)
        {
            case Number::Kind::Finite: v = (float) juce::jlimit ((double) range.start, (double) range.end, number.value); break;
            case Number::Kind::PlusInfinity: v = range.end; break;
            case Number::Kind::MinusInfinity: v = range.start; break;
            case Number::Kind::NotANumber: break;
        }
    }
    return v;
}

// The value a parameter settles on for a plain value: converted through its normalised range until
// the conversion no longer moves it.
float settled (const juce::RangedAudioParameter& parameter, float v)
{
    for (int i = 0; i < 8; ++i)
    {
        const float next = parameter.convertFrom0to1 (parameter.convertTo0to1 (v));
        if (next == v)
            break;
        v = next;
    }
    return v;
}

// The value a parameter settles on for a stored value: clamped, snapped and settled.
float settledValue (const juce::RangedAudioParameter& parameter, const juce::XmlElement& child)
{
    return settled (parameter, storedValue (parameter, child));
}

float defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

// Restores a document that the caller no longer needs: it is changed on the way (migrated, its
// root attributes taken off), so a large document is not copied first.
} // namespace

void KVStateDocument::restoreDocument (juce::XmlElement& copy, const juce::String& presetName, kv::PresetSource source,
                                       const juce::String& presetFile)
{
    using PresetSource = kv::PresetSource;
    auto& treeState = instance.treeState;
    const kv::ParameterNotifier::BulkChange bulkChange (instance.parameterNotifier);
    removePatchCables (copy);
    migrateLegacyModDestinationChoices (copy);
    migrateLegacyLfoDestinationChoice (copy);

    const bool pageB = copy.getBoolAttribute (attr::pageBInitialised);
    const bool chain = copy.getBoolAttribute (attr::chainMode);
    const bool hasName = copy.hasAttribute (attr::currentPresetName);
    const auto storedName = copy.getStringAttribute (attr::currentPresetName).substring (0, kMaxStoredPresetNameLength);
    const auto storedSource = copy.getStringAttribute (attr::currentPresetSource);

    if (hasInstrumentRoot (copy))
    {
        const auto view = viewDocument (copy, treeState);

        // The whole tree is built here, so the parameter tree never fills a gap with a default: a
        // parameter the document does not name keeps its value (the transport among them), one
        // whose value is no number takes its default, and every child has a finite value. A
        // parameter the voice gained later than the document was written takes its default, so
        // the sound is the one that was saved.
        juce::ValueTree state (kRootTag);
        for (const auto& [name, value] : view.unknownAttributes)
            state.setProperty (name, value, nullptr);
        rememberKeptRootAttributes (view.unknownAttributes);

        std::vector<std::pair<juce::RangedAudioParameter*, float>> stored;
        const auto& parameters = instance.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
            if (parameter == nullptr)
                continue;

            float value = parameter->convertFrom0to1 (parameter->getValue());
            if (const auto* child = view.parameterChildren[(size_t) i];
                child != nullptr && child->hasAttribute (attr::value))
            {
                value = storedValue (*parameter, *child);
                stored.emplace_back (parameter, value);
            }
            else if (kv::isAddedParameter (parameter->getParameterID()))
            {
                value = defaultPlainValue (*parameter);
                stored.emplace_back (parameter, value);
            }

            juce::ValueTree child (kParamTag);
            child.setProperty (attr::id, parameter->getParameterID(), nullptr);
            child.setProperty (attr::value, value, nullptr);
            state.appendChild (child, nullptr);
        }

        for (const auto* unknown : view.unknownChildren)
            state.appendChild (juce::ValueTree::fromXml (*unknown), nullptr);

        treeState.replaceState (state);

        // The parameter tree takes stored values through their normalised form, which can land a
        // float step away; put them back exactly.
        for (const auto& [parameter, value] : stored)
            if (treeState.getRawParameterValue (parameter->getParameterID())->load() != value)
                setParameterValueExactly (*parameter, value);
    }

    juce::String name = presetName;
    if (name.isEmpty())
        name = hasName ? storedName : juce::String (kInitName);

    if (source == PresetSource::None)
        source = presetSourceFromText (storedSource);

    instance.presetLibrary.setIdentity ({ name, (name == kInitName) ? PresetSource::None : source, presetFile });

    auto& sequencer = instance.engine.sequencer;
    sequencer.setPageBInitialised (pageB);
    sequencer.setChainMode (chain);
    sequencer.markStateReplaced();

    instance.presetLibrary.updateHostProgramIndexForCurrentPreset();
    instance.parameterNotifier.reportAll(); // the host sees every value of the new sound
}

//==================================================================================================
std::unique_ptr<juce::XmlElement> KVStateDocument::createStateXml()
{
    auto& treeState = instance.treeState;
    instance.parameterNotifier.flush();
    auto xml = treeState.copyState().createXml();
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (kRootTag);

    // Every parameter child carries a finite number, whatever reached the tree.
    for (auto* child : xml->getChildIterator())
    {
        if (auto* parameter = treeState.getParameter (child->getStringAttribute (attr::id)))
        {
            if (readNumber (child->getStringAttribute (attr::value)).kind != Number::Kind::Finite)
            {
                auto value = parameter->convertFrom0to1 (parameter->getValue());
                if (! std::isfinite (value))
                    value = parameter->convertFrom0to1 (parameter->getDefaultValue());
                child->setAttribute (attr::value, (double) value);
            }
        }
    }

    const auto [name, source, file] = instance.presetLibrary.identity();
    xml->setAttribute (attr::currentPresetName, name);
    if (source != kv::PresetSource::None)
        xml->setAttribute (attr::currentPresetSource, presetSourceText (source));
    else
        xml->removeAttribute (attr::currentPresetSource);

    const auto& sequencer = instance.engine.sequencer;
    xml->setAttribute (attr::pageBInitialised, sequencer.isPageBInitialised() ? "1" : "0");
    xml->setAttribute (attr::chainMode, sequencer.isChainMode() ? "1" : "0");
    xml->setAttribute (attr::modDestinationSchema, kCurrentModSchema);
    xml->setAttribute (attr::lfoDestinationSchema, kCurrentLfoSchema);
    return xml;
}

KVStateDocument::RootAttributes KVStateDocument::getKeptRootAttributes() const
{
    const juce::ScopedLock lock (rootAttributesLock);
    return keptRootAttributes;
}

void KVStateDocument::rememberKeptRootAttributes (const RootAttributes& attributes)
{
    const juce::ScopedLock lock (rootAttributesLock);
    keptRootAttributes = attributes;
}

void KVStateDocument::setKeptRootAttributes (const RootAttributes& attributes)
{
    // The tree's root holds nothing but these: the parameters are its children, and the name,
    // source and page flags live elsewhere until a document is written.
    auto state = instance.treeState.state;
    for (int i = state.getNumProperties(); --i >= 0;)
        state.removeProperty (state.getPropertyName (i), nullptr);
    for (const auto& [name, value] : attributes)
        state.setProperty (name, value, nullptr);
    rememberKeptRootAttributes (attributes);
}

juce::int64 KVStateDocument::currentFingerprint()
{
    return calculateSoundFingerprint (createStateXml().get());
}

void KVStateDocument::writeHostState (juce::MemoryBlock& destData)
{
    auto xml = createStateXml();
    const auto& settings = instance.editorSettings;
    xml->setAttribute (attr::hostProgram, instance.presetLibrary.getCurrentProgram());
    xml->setAttribute (attr::valueReadout, settings.valueReadout.load (std::memory_order_relaxed) ? "1" : "0");

    const int width = settings.width.load (std::memory_order_relaxed);
    const int height = settings.height.load (std::memory_order_relaxed);
    if (width > 0 && height > 0)
    {
        xml->setAttribute (attr::editorWidth, width);
        xml->setAttribute (attr::editorHeight, height);
    }
    else
    {
        // A size the editor never reported must not come back from an older document.
        xml->removeAttribute (attr::editorWidth);
        xml->removeAttribute (attr::editorHeight);
    }

    kv::controllers::writeRouting (instance.engine.routing, *xml);
    xml->addChildElement (kv::controllers::createControllersXml (instance.midiCcBindings).release());

    juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

void KVStateDocument::readHostState (const void* data, int sizeInBytes)
{
    auto xml = readHostStateDocument (data, sizeInBytes);

    // Data that is not one of our documents changes nothing, not even the history.
    if (xml == nullptr || ! hasInstrumentRoot (*xml))
        return;

    // The host's attributes first: restoring reads the document's attributes by taking them off.
    const bool readout = xml->getBoolAttribute (attr::valueReadout);
    const bool hasHostProgram = xml->hasAttribute (attr::hostProgram);
    const int hostProgram = readInteger (xml->getStringAttribute (attr::hostProgram));
    const int width = readInteger (xml->getStringAttribute (attr::editorWidth));
    const int height = readInteger (xml->getStringAttribute (attr::editorHeight));

    // The studio's side: a project that names its controllers or its routing brings them; one
    // saved before they existed leaves the instance's own.
    kv::controllers::readRouting (*xml, instance.engine.routing);
    if (const auto* controllers = kv::controllers::findControllers (*xml))
    {
        auto& bindings = instance.midiCcBindings;
        bindings.setLearnedBindings (kv::controllers::readControllersXml (*controllers, bindings));
    }

    auto& library = instance.presetLibrary;
    auto& settings = instance.editorSettings;
    const kv::ParameterNotifier::BulkChange bulkChange (instance.parameterNotifier);
    instance.editHistory.clearUiHistory();
    restoreDocument (*xml, {}, kv::PresetSource::None, {});

    // The page on show is not part of the sound: a restored project plays page A, as it does in a
    // fresh instance, whatever page this instance was showing before.
    instance.engine.sequencer.setEditPage (0);
    settings.valueReadout.store (readout, std::memory_order_relaxed);

    if (! library.updateHostProgramIndexForCurrentPreset())
        library.restoreProgramIndex (hasHostProgram ? hostProgram : 0);

    if (width > 0 && height > 0)
    {
        settings.width.store (width, std::memory_order_relaxed);
        settings.height.store (height, std::memory_order_relaxed);
    }

    // Re-establish the comparison with the preset the restored sound came from.
    const auto fingerprint = library.fingerprintOfNamedPreset();
    library.setFingerprint (fingerprint);
    library.setModified (fingerprint == 0 || fingerprint != currentFingerprint());
}

void KVStateDocument::restoreStateFromXml (const juce::XmlElement& document, const juce::String& presetName,
                                           kv::PresetSource source, const juce::String& presetFile)
{
    juce::XmlElement copy (document);
    restoreDocument (copy, presetName, source, presetFile);
}

void KVStateDocument::migrateLegacyModDestinationChoices (juce::XmlElement& document)
{
    const int schema = readSchema (document, attr::modDestinationSchema);
    if (schema > 3)
        return;

    static constexpr int kFromSchema1[] = { 1, 2, 5, 8, 13, 14, 11, 0, 0, 16 };

    for (int lane = 0; lane < 2; ++lane)
    {
        auto* child = findChildWithId (document, kv::makeModDestinationParameterId (lane));
        if (child == nullptr)
            continue;

        const int v = readRoundedChoice (*child);
        int migrated = v;
        if (schema <= 1)
            migrated = (v >= 1 && v <= 10) ? kFromSchema1[v - 1] : 0;
        else if (schema == 2)
            migrated = v >= 15 ? v + 1 : v;

        child->setAttribute (attr::value, migrated);
    }

    document.setAttribute (attr::modDestinationSchema, kCurrentModSchema);
}

void KVStateDocument::migrateLegacyLfoDestinationChoice (juce::XmlElement& document)
{
    const int schema = readSchema (document, attr::lfoDestinationSchema);
    if (schema >= 5)
        return;

    static constexpr int kFromSchema1[] = { 1, 2, 5, 8, 13, 14, 11, 0, 0, 16, 0, 0, 6, 7 };

    if (auto* child = findChildWithId (document, kv::ids::lfoDest))
    {
        const int v = readRoundedChoice (*child);
        int migrated = v;
        if (schema <= 1)
            migrated = (v >= 1 && v <= 14) ? kFromSchema1[v - 1] : 0;
        else if (schema == 2)
            migrated = v >= 15 ? v + 1 : v;

        child->setAttribute (attr::value, migrated);
    }

    document.setAttribute (attr::lfoDestinationSchema, kCurrentLfoSchema);
}

void KVStateDocument::removeTransportParametersFromPresetXml (juce::XmlElement& document)
{
    for (auto* child = document.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        const auto id = child->getStringAttribute (attr::id);
        if (id == kv::ids::seqRun || id == kv::ids::seqResetOnStart)
            document.removeChildElement (child, true);
        child = next;
    }
}

juce::int64 KVStateDocument::calculateSoundFingerprint (const juce::XmlElement* document) const
{
    if (document == nullptr)
        return 0;

    juce::XmlElement copy (*document);
    removePatchCables (copy);
    migrateLegacyModDestinationChoices (copy);
    migrateLegacyLfoDestinationChoice (copy);

    // A canonical text of the sound: the page flags as "0"/"1", the schemas, what the instrument
    // keeps of unknown attributes and children, and the parameter values as the parameters would
    // hold them, in parameter order, so that a preset file and the state it loads into compare
    // equal even where a stored value is clamped, snapped, spelt differently or ordered otherwise.
    // Name, source, host attributes and the transport are not part of the sound.
    juce::MemoryOutputStream text;
    text << attr::pageBInitialised << "=" << (copy.getBoolAttribute (attr::pageBInitialised) ? "1" : "0") << " "
         << attr::chainMode << "=" << (copy.getBoolAttribute (attr::chainMode) ? "1" : "0");
    for (auto* schema : { attr::modDestinationSchema, attr::lfoDestinationSchema })
        if (copy.hasAttribute (schema))
            text << " " << schema << "=\"" << copy.getStringAttribute (schema) << "\"";

    // The filing of a factory sound (category, tags) is no part of it either: a project saved
    // before the sounds were filed still matches the preset it names.
    const auto view = viewDocument (copy, instance.treeState);
    for (const auto& [name, value] : view.unknownAttributes)
        if (name != attr::category && name != attr::tags)
            text << " " << name << "=\"" << value << "\"";

    const auto& parameters = instance.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* child = view.parameterChildren[(size_t) i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        if (child == nullptr || parameter == nullptr)
            continue;
        const auto id = parameter->getParameterID();
        if (id == kv::ids::seqRun || id == kv::ids::seqResetOnStart)
            continue;
        const float value = settledValue (*parameter, *child);
        // A parameter the voice gained later counts only where it moves the sound: a document
        // written before it existed and one that holds its default are the same sound.
        if (kv::isAddedParameter (id) && value == settled (*parameter, defaultPlainValue (*parameter)))
            continue;
        text << "\n" << id << "=" << juce::String ((double) value);
    }

    for (const auto* unknown : view.unknownChildren)
        text << "\n" << unknown->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    return hashText (text.toString());
}
