#include "PresetLibrary.h"
#include "Instance.h"
#include "DocumentReader.h"
#include "PlatformFiles.h"
#include "FactoryPresets.h"
#include "PresetFolders.h"
#include "PresetMetadata.h"
#include "StateInternals.h"

#include <BinaryData.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
using namespace kv::state;

// Longest cleaned preset name in UTF-8 bytes: with ".pk16" it fills a file name of 255 bytes.
constexpr size_t kMaxPresetNameBytes = 250;

// A file name that is Unicode text. The framework reads a name of other bytes as something it
// cannot open again, or as text that no font shows.
bool isTextName (const juce::String& fileName)
{
    juce::String decoded;
    return decodeUtf8 (fileName.toRawUTF8(), fileName.getNumBytesAsUTF8(), decoded);
}

struct ListedFile
{
    juce::File file;
    FileStamp stamp;
};

// The regular, visible files directly in `folder` whose extension is ".pk16" in any letter case
// and whose names are text.
std::vector<ListedFile> listPresetFiles (const juce::File& folder)
{
    std::vector<ListedFile> result;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false,
                                                   juce::String ("*") + kPresetExtension))
    {
        FileStamp stamp;
        if (! file.isHidden() && file.getFileExtension().equalsIgnoreCase (kPresetExtension)
            && isTextName (file.getFileName()) && regularFileStamp (file, stamp))
            result.push_back ({ file, stamp });
    }
    return result;
}

// Name order: ignoring letter case, then exactly, so that equal names lie next to each other.
bool comesBefore (const juce::String& a, const juce::String& b)
{
    const int order = a.compareIgnoreCase (b);
    return order != 0 ? order < 0 : a.compare (b) < 0;
}

bool hasContent (const juce::File& file, const void* data, size_t size)
{
    if (! isRegularFile (file) || file.getSize() != (juce::int64) size)
        return false;

    juce::MemoryBlock existing;
    return file.loadFileAsData (existing) && existing.getSize() == size
           && std::memcmp (existing.getData(), data, size) == 0;
}

// Writes one factory preset through its sibling ".<name>.new" and moves it into place; a preset
// that cannot be written completely (a full disk) leaves the file that was there. True when the
// file now holds the preset.
bool installFactoryPreset (const juce::File& folder, const juce::String& fileName, const void* data, size_t size)
{
    const auto target = folder.getChildFile (fileName);
    return hasContent (target, data, size)
           || writeFileThrough (folder.getChildFile ("." + fileName + ".new"), target, data, size);
}

// The record of a completed installation, hidden in the factory folder: the fingerprint of the
// compiled presets, then one line per preset file as the installation left it (name, size,
// modification time). While the folder still matches it line for line, starting the instrument
// costs one listing of the folder instead of reading every preset back.
constexpr const char* kInstallRecordName = ".installed";

juce::String fingerprintOf (const std::vector<FactoryPresetResource>& resources)
{
    // Every name and byte, eight bytes to a step (the presets are read on each start).
    juce::uint64 h = 14695981039346656037ull;
    const auto mix = [&h] (juce::uint64 word)
    {
        h = (h ^ word) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 29;
    };
    const auto add = [&mix] (const char* bytes, size_t n)
    {
        size_t i = 0;
        for (; i + 8 <= n; i += 8)
        {
            juce::uint64 word;
            std::memcpy (&word, bytes + i, 8);
            mix (word);
        }
        juce::uint64 rest = n;
        for (; i < n; ++i)
            rest = (rest << 8) | (juce::uint8) bytes[i];
        mix (rest);
    };
    for (const auto& r : resources)
    {
        add (r.fileName.toRawUTF8(), r.fileName.getNumBytesAsUTF8() + 1);
        if (r.data != nullptr)
            add (r.data, r.size);
    }
    return juce::String::toHexString ((juce::int64) h);
}

// The visible preset files of the folder, one line each, sorted by name (one look at each file).
juce::String describeInstalledFiles (const juce::File& folder)
{
    juce::StringArray lines;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (! entry.isHidden() && entry.getFile().getFileName().endsWithIgnoreCase (kPresetExtension))
            lines.add (entry.getFile().getFileName() + "\t" + juce::String (entry.getFileSize()) + "\t"
                       + juce::String (entry.getModificationTime().toMilliseconds()));
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

juce::String installRecord (const juce::String& fingerprint, const juce::File& folder)
{
    return fingerprint + "\n" + describeInstalledFiles (folder) + "\n";
}

} // namespace

//==================================================================================================
std::vector<kv::state::FactoryPresetResource> kv::state::getFactoryPresetResources()
{
    // The table never changes; finding each resource's name is a search of the whole table.
    static const auto compiled = []
    {
        std::vector<FactoryPresetResource> resources;
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const char* resourceName = BinaryData::namedResourceList[i];
            const char* original = BinaryData::getNamedResourceOriginalFilename (resourceName);
            if (original == nullptr || ! juce::String (original).endsWithIgnoreCase (kPresetExtension))
                continue;

            FactoryPresetResource resource;
            resource.resourceName = resourceName;
            resource.fileName = original;
            int size = 0;
            resource.data = BinaryData::getNamedResource (resourceName, size);
            resource.size = resource.data != nullptr && size > 0 ? (size_t) size : 0;
            resources.push_back (resource);
        }
        return resources;
    }();
    return compiled;
}

bool kv::state::installFactoryPresets (const juce::File& folder)
{
    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return false;

    const auto resources = getFactoryPresetResources();
    const auto fingerprint = fingerprintOf (resources);
    const auto record = folder.getChildFile (kInstallRecordName);
    if (isRegularFile (record) && record.getSize() < 1 << 20 && record.loadFileAsString() == installRecord (fingerprint, folder))
        return true;

    juce::StringArray installed;
    bool complete = true;
    for (const auto& resource : resources)
    {
        installed.add (resource.fileName);
        if (resource.data != nullptr && resource.size > 0)
            complete = installFactoryPreset (folder, resource.fileName, resource.data, resource.size) && complete;
    }

    // The factory folder holds exactly the compiled presets.
    if (! installed.isEmpty())
        for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false))
            if (file.getFileName().endsWithIgnoreCase (kPresetExtension) && ! file.isHidden()
                && isRegularFile (file) && ! installed.contains (file.getFileName(), true))
                complete = file.deleteFile() && complete;

    // Only a folder that holds exactly the compiled presets is recorded; anything less is
    // looked at again the next time.
    if (complete && ! installed.isEmpty())
    {
        const auto text = installRecord (fingerprint, folder);
        if (! writeFileSafely (record, text.toRawUTF8(), text.getNumBytesAsUTF8()))
            record.deleteFile();
        return true;
    }
    record.deleteFile();
    return false;
}

juce::StringArray getPresetNamesFromDirectory (const juce::File& folder)
{
    juce::StringArray names;
    if (! folder.isDirectory())
        return names;

    for (const auto& listed : listPresetFiles (folder))
        names.add (listed.file.getFileNameWithoutExtension());

    // Sorted first, so that a name found twice ("Kick.pk16", "Kick.PK16") is dropped in one pass.
    std::sort (names.begin(), names.end(), comesBefore);
    names.strings.removeRange ((int) (std::unique (names.begin(), names.end()) - names.begin()), names.size());
    return names;
}

std::vector<kv::PresetEntry> getPresetEntriesFromDirectory (const juce::File& folder, kv::PresetSource source)
{
    std::vector<kv::PresetEntry> entries;
    if (! folder.isDirectory())
        return entries;

    // Each entry keeps the file it was found as ("Upper.PK16" loads from there), and a name that
    // cleans to nothing (only punctuation) is not listed, as it could not be loaded.
    const auto listed = listPresetFiles (folder);
    std::vector<FileStamp> stamps;
    for (const auto& [file, stamp] : listed)
    {
        auto name = file.getFileNameWithoutExtension();
        if (KVPresetLibrary::sanitisePresetName (name).isNotEmpty())
        {
            entries.emplace_back (source, std::move (name), file);
            stamps.push_back (stamp);
        }
    }

    // The category and tags of each file, read once per version of the file.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto metadata = presetMetadataFor (entries[i].file, stamps[i]);
        entries[i].category = std::move (metadata.category);
        entries[i].tags = std::move (metadata.tags);
    }

    // Of two files with one name ("Kick.pk16", "Kick.PK16") the one spelt ".pk16" is listed.
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b)
               {
                   if (a.name != b.name)
                       return comesBefore (a.name, b.name);
                   const bool aPlain = a.file.getFileExtension() == kPresetExtension;
                   const bool bPlain = b.file.getFileExtension() == kPresetExtension;
                   return aPlain != bPlain ? aPlain : a.file.getFileName() < b.file.getFileName();
               });
    entries.erase (std::unique (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.name == b.name; }),
                   entries.end());
    return entries;
}

//==================================================================================================
KVPresetLibrary::KVPresetLibrary (KVInstance& owner) : instance (owner) {}

void KVPresetLibrary::initialise()
{
    static std::once_flag installation;
    static bool holdsExactlyTheCompiledPresets = false;
    std::call_once (installation, []
    {
        kv::state::moveEarlierProductDataFolder();
        holdsExactlyTheCompiledPresets = kv::state::installFactoryPresets (getFactoryPresetDirectory());
    });

    // The programs keep the order the presets are compiled in, so that a program number saved in a
    // project goes on naming the same sound when later versions add sounds. A folder the
    // installation left exactly as compiled is not listed again; otherwise a file it could not
    // remove follows the compiled ones in name order.
    const auto folder = getFactoryPresetDirectory();
    const auto resources = kv::state::getFactoryPresetResources();
    hostPrograms.clear();
    if (holdsExactlyTheCompiledPresets)
    {
        for (const auto& resource : resources)
            hostPrograms.push_back ({ PresetSource::Factory, resource.fileName.dropLastCharacters ((int) std::strlen (kPresetExtension)),
                                      folder.getChildFile (resource.fileName) });
    }
    else
    {
        hostPrograms = getPresetEntriesFromDirectory (folder, PresetSource::Factory);
        std::map<juce::String, size_t> compiledPosition;
        for (size_t i = 0; i < resources.size(); ++i)
            compiledPosition.emplace (resources[i].fileName, i);
        const auto positionOf = [&compiledPosition] (const PresetEntry& entry)
        {
            const auto found = compiledPosition.find (entry.file.getFileName());
            return found != compiledPosition.end() ? found->second : compiledPosition.size();
        };
        std::stable_sort (hostPrograms.begin(), hostPrograms.end(),
                          [&] (const auto& a, const auto& b) { return positionOf (a) < positionOf (b); });
    }

    defaultState = instance.treeState.copyState();
    markCurrentSoundAsSaved();
}

juce::File KVPresetLibrary::getPresetRootDirectory()
{
    return kv::state::getProductDataFolder().getChildFile ("Presets");
}

juce::File KVPresetLibrary::getFactoryPresetDirectory() { return getPresetRootDirectory().getChildFile ("Factory"); }
juce::File KVPresetLibrary::getUserPresetDirectory() { return getPresetRootDirectory().getChildFile ("User"); }

std::vector<kv::PresetEntry> KVPresetLibrary::getPresetEntries() const
{
    auto entries = getPresetEntriesFromDirectory (getFactoryPresetDirectory(), PresetSource::Factory);
    for (auto& entry : getPresetEntriesFromDirectory (getUserPresetDirectory(), PresetSource::User))
        entries.push_back (std::move (entry));
    for (auto& entry : getPresetEntriesFromDirectory (getPresetRootDirectory(), PresetSource::Legacy))
        entries.push_back (std::move (entry));
    return entries;
}

juce::String KVPresetLibrary::sanitisePresetName (const juce::String& name)
{
    // Letters and digits of every script stay, with the accents and vowel signs that combine
    // with them; so do spaces, '-' and '_'. Everything else goes.
    juce::String kept;
    bool afterLetter = false;
    const auto trimmed = name.trim(); // the walk below must not outlive the trimmed text
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isNameLetterOrDigit (c))
        {
            kept += c;
            afterLetter = true;
        }
        else if (afterLetter && isNameCombiningMark (c))
        {
            kept += c;
        }
        else
        {
            if (c == ' ' || c == '-' || c == '_')
                kept += c;
            afterLetter = false;
        }
    }

    // The name plus ".pk16" must fit the file systems' limit of 255 bytes for a file name.
    kept = kept.trim();
    if (kept.getNumBytesAsUTF8() > kMaxPresetNameBytes)
    {
        size_t bytes = 0;
        int length = 0;
        for (auto p = kept.getCharPointer(); ! p.isEmpty(); ++length)
        {
            bytes += juce::CharPointer_UTF8::getBytesRequiredFor (p.getAndAdvance());
            if (bytes > kMaxPresetNameBytes)
                break;
        }
        kept = kept.substring (0, length).trim();
    }
    return kept;
}

juce::File KVPresetLibrary::getPresetFile (const juce::String& name) const
{
    return getUserPresetDirectory().getChildFile (sanitisePresetName (name) + kPresetExtension);
}

bool KVPresetLibrary::isUserPreset (const juce::String& name) const
{
    return sanitisePresetName (name).isNotEmpty() && isRegularFile (getPresetFile (name));
}

bool KVPresetLibrary::savePreset (const juce::String& name, bool overwrite)
{
    const auto clean = sanitisePresetName (name);

    // "Init" is the name of the default sound; a user preset of that name would be taken for it.
    if (clean.isEmpty() || clean == kInitName)
        return false;

    const auto folder = getUserPresetDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    const auto file = getPresetFile (clean);
    if (! overwrite && isRegularFile (file))
        return false;

    return writeUserPreset (clean, file);
}

bool KVPresetLibrary::overwritePresetFile (const juce::File& file)
{
    // Only a preset file that is there, directly in the user folder, is replaced.
    if (file.getParentDirectory() != getUserPresetDirectory() || ! file.getFileExtension().equalsIgnoreCase (kPresetExtension)
        || ! isRegularFile (file))
        return false;

    const auto clean = sanitisePresetName (file.getFileNameWithoutExtension());
    if (clean.isEmpty() || clean == kInitName)
        return false;

    return writeUserPreset (clean, file);
}

bool KVPresetLibrary::loadPreset (const PresetEntry& entry)
{
    const auto clean = sanitisePresetName (entry.name);
    if (clean.isEmpty())
        return false;

    auto document = readDocumentFile (entry.file);

    // A file that is not one of our documents would rename the sound without changing it.
    if (document == nullptr || ! hasInstrumentRoot (*document))
        return false;

    // A preset never starts or stops the sequencer, even a file that carries the transport
    // switches (hand-made, or copied from a host state).
    KVStateDocument::removeTransportParametersFromPresetXml (*document);

    const kv::ParameterNotifier::BulkChange bulkChange (instance.parameterNotifier);
    instance.stateDocument.restoreStateFromXml (*document, clean, entry.source, entry.file.getFullPathName());
    instance.engine.sequencer.setEditPage (0);
    instance.engine.sequencer.markStateReplaced();

    markCurrentSoundAsSaved();
    instance.updateHostDisplay();
    return true;
}

void KVPresetLibrary::loadInitPreset()
{
    const kv::ParameterNotifier::BulkChange bulkChange (instance.parameterNotifier);
    auto& treeState = instance.treeState;
    treeState.replaceState (defaultState.createCopy());

    // The parameter tree takes stored values through their normalised form, which can land a float
    // step away from the default; put them back exactly.
    for (const auto& child : defaultState)
        if (auto* parameter = treeState.getParameter (child.getProperty (attr::id).toString()))
        {
            const auto value = (float) child.getProperty (attr::value);
            if (treeState.getRawParameterValue (parameter->getParameterID())->load() != value)
                setParameterValueExactly (*parameter, value);
        }

    instance.stateDocument.rememberKeptRootAttributes ({});

    auto& sequencer = instance.engine.sequencer;
    sequencer.setPageBInitialised (false);
    sequencer.setEditPage (0);
    sequencer.setChainMode (false);
    sequencer.markStateReplaced();

    setIdentity ({ kInitName, PresetSource::None, {} });
    markCurrentSoundAsSaved();
    updateHostProgramIndexForCurrentPreset();
    instance.updateHostDisplay();
}

bool KVPresetLibrary::updateHostProgramIndexForCurrentPreset()
{
    const auto [name, source, file] = identity();

    if (name == kInitName)
    {
        currentProgram.store (0, std::memory_order_relaxed);
        return true;
    }

    for (size_t i = 0; i < hostPrograms.size(); ++i)
    {
        const auto& entry = hostPrograms[i];
        if (entry.name == name && (source == PresetSource::None || entry.source == source))
        {
            currentProgram.store ((int) i + 1, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

void KVPresetLibrary::restoreProgramIndex (int index)
{
    currentProgram.store (juce::jlimit (0, getNumPrograms() - 1, index), std::memory_order_relaxed);
}

void KVPresetLibrary::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms() || index == getCurrentProgram())
        return;

    instance.editHistory.clearUiHistory();
    const auto [name, source, file] = identity();

    if (index == 0)
    {
        if (name != kInitName)
            loadInitPreset();
        else
            currentProgram.store (0, std::memory_order_relaxed);
        return;
    }

    const auto& entry = hostPrograms[(size_t) index - 1];
    if (name == entry.name && source == entry.source)
        currentProgram.store (index, std::memory_order_relaxed);
    else
        loadPreset (entry);
}

juce::String KVPresetLibrary::getProgramName (int index) const
{
    if (index == 0)
        return kInitName;
    if (index > 0 && index <= (int) hostPrograms.size())
        return hostPrograms[(size_t) index - 1].name;
    return {};
}

//==================================================================================================
kv::PresetIdentity KVPresetLibrary::identity() const
{
    const juce::ScopedLock lock (identityLock);
    return current;
}

void KVPresetLibrary::setIdentity (const kv::PresetIdentity& newIdentity)
{
    const juce::ScopedLock lock (identityLock);
    current = newIdentity;
}

void KVPresetLibrary::markCurrentSoundAsSaved()
{
    setFingerprint (instance.stateDocument.currentFingerprint());
    setModified (false);
}

// Writes the current sound into `file` as the user preset `clean` and makes it the current one.
bool KVPresetLibrary::writeUserPreset (const juce::String& clean, const juce::File& file)
{
    auto document = instance.stateDocument.createStateXml();
    KVStateDocument::removeTransportParametersFromPresetXml (*document);
    for (auto* attribute : kHostOnlyAttributes)
        document->removeAttribute (attribute);
    document->setAttribute (attr::currentPresetName, clean);
    document->setAttribute (attr::currentPresetSource, presetSourceText (PresetSource::User));

    const auto text = document->toString();
    if (! writeFileSafely (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;

    setIdentity ({ clean, PresetSource::User, file.getFullPathName() });

    const kv::ParameterNotifier::BulkChange bulkChange (instance.parameterNotifier);
    markCurrentSoundAsSaved();
    updateHostProgramIndexForCurrentPreset();
    instance.updateHostDisplay();
    return true;
}

juce::int64 KVPresetLibrary::fingerprintOfNamedPreset() const
{
    const auto [name, source, file] = identity();
    auto& document = instance.stateDocument;

    if (name.isEmpty() || name == kInitName)
    {
        auto initDocument = defaultState.createXml();
        if (initDocument != nullptr)
        {
            initDocument->setAttribute (attr::pageBInitialised, "0");
            initDocument->setAttribute (attr::chainMode, "0");
            initDocument->setAttribute (attr::modDestinationSchema, kCurrentModSchema);
            initDocument->setAttribute (attr::lfoDestinationSchema, kCurrentLfoSchema);
        }
        return document.calculateSoundFingerprint (initDocument.get());
    }

    const auto clean = sanitisePresetName (name);
    if (clean.isEmpty())
        return 0;

    const auto fileName = clean + kPresetExtension;
    juce::Array<juce::File> candidates;
    switch (source)
    {
        case PresetSource::Factory: candidates.add (getFactoryPresetDirectory().getChildFile (fileName)); break;
        case PresetSource::User: candidates.add (getUserPresetDirectory().getChildFile (fileName)); break;
        case PresetSource::Legacy: candidates.add (getPresetRootDirectory().getChildFile (fileName)); break;
        case PresetSource::None:
            candidates.add (getUserPresetDirectory().getChildFile (fileName));
            candidates.add (getFactoryPresetDirectory().getChildFile (fileName));
            candidates.add (getPresetRootDirectory().getChildFile (fileName));
            break;
    }

    for (const auto& candidate : candidates)
        if (isRegularFile (candidate))
        {
            const auto presetDocument = readDocumentFile (candidate);
            return presetDocument != nullptr ? document.calculateSoundFingerprint (presetDocument.get()) : 0;
        }
    return 0;
}
