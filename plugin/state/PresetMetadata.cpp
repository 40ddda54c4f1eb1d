/*
 * Reads a preset's category and tags from the start tag of its root element only, so that preset
 * lists can show them without parsing whole files. findRootStart skips the declaration, processing
 * instructions and comments to reach the root's '<', and findStartTagEnd finds the '>' that closes
 * that tag. The tag is then closed on itself and parsed as a small document. presetMetadataFor
 * reads the first kMetadataHeadBytes of a file and caches the result per full path, reusing it
 * while the file's stamp is unchanged. The mutex is not held while the file is read, so two
 * threads may read the same file, and the later store wins.
 */
#include "PresetMetadata.h"
#include "DocumentReader.h"
#include "StateInternals.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace kv::state
{
namespace
{

// The start of the root element: the first '<' that opens neither the declaration, a processing
// instruction nor a comment. -1 when the head holds none.
long findRootStart (const char* data, size_t size)
{
    size_t i = 0;
    while (i < size)
    {
        const auto* open = static_cast<const char*> (std::memchr (data + i, '<', size - i));
        if (open == nullptr)
            return -1;
        i = (size_t) (open - data);
        if (i + 1 >= size)
            return -1;

        const char next = data[i + 1];
        if (next == '?' || next == '!')
        {
            // "<?" ends at "?>" and "<!--" at "-->"; any other "<!" construct ends at its next
            // '>'.
            const char* ending = next == '?' ? "?>" : (i + 3 < size && data[i + 2] == '-' && data[i + 3] == '-') ? "-->" : ">";
            const auto length = std::strlen (ending);
            bool found = false;
            for (size_t j = i + 2; j + length <= size; ++j)
                if (std::memcmp (data + j, ending, length) == 0)
                {
                    i = j + length;
                    found = true;
                    break;
                }
            if (! found)
                return -1;
            continue;
        }
        return (long) i;
    }
    return -1;
}

// One past the '>' that ends the start tag at `start`, quotes respected; 0 when the head ends first.
size_t findStartTagEnd (const char* data, size_t size, size_t start)
{
    char quote = 0;
    for (size_t i = start + 1; i < size; ++i)
    {
        const char c = data[i];
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '<')
        {
            // A '<' outside quotes cannot belong to a start tag, so the head is taken to hold no
            // usable root tag.
            return 0;
        }
        else if (c == '>')
        {
            return i + 1;
        }
    }
    return 0;
}

juce::StringArray readTags (const juce::String& text)
{
    juce::StringArray tags;
    tags.addTokens (text, " \t\r\n", {});
    tags.removeEmptyStrings();
    // Duplicates are dropped ignoring case before the cap, so the kMaxTags limit counts distinct
    // tags: "808 808 Sub sub" keeps "808" and "Sub".
    tags.removeDuplicates (true);
    juce::StringArray kept;
    for (const auto& tag : tags)
    {
        if (kept.size() >= kMaxTags)
            break;
        kept.add (tag.substring (0, kMaxTagLength));
    }
    return kept;
}

struct CachedMetadata
{
    FileStamp stamp;
    PresetMetadata metadata;
};

// A user folder of tens of thousands of presets is read once; a cache that somehow grew past this
// starts again.
constexpr size_t kMaxCachedFiles = 100000;
} // namespace

PresetMetadata readPresetMetadataFromHead (const char* data, size_t size)
{
    PresetMetadata result;
    const long start = findRootStart (data, size);
    if (start < 0)
        return result;
    const size_t end = findStartTagEnd (data, size, (size_t) start);
    if (end == 0)
        return result;

    // The start tag alone, closed on itself, is a whole document for the careful reader.
    juce::String tag;
    if (! decodeUtf8 (data + start, end - (size_t) start, tag))
        return result;
    tag = tag.trimEnd();
    // An open tag such as `<root a="1">` loses its final '>' and becomes `<root a="1"/>`; a tag
    // that already ends in "/>" is left as it is.
    if (! tag.endsWith ("/>"))
        tag = tag.dropLastCharacters (1) + "/>";

    const auto element = parseDocumentText (tag);
    if (element == nullptr || ! hasInstrumentRoot (*element))
        return result;

    result.category = element->getStringAttribute (attr::category).trim().substring (0, kMaxCategoryLength);
    result.tags = readTags (element->getStringAttribute (attr::tags));
    return result;
}

PresetMetadata presetMetadataFor (const juce::File& file, const FileStamp& stamp)
{
    static std::mutex cacheLock;
    static std::unordered_map<juce::String, CachedMetadata> cache;
    const auto path = file.getFullPathName();

    {
        const std::lock_guard<std::mutex> lock (cacheLock);
        const auto found = cache.find (path);
        // An entry is reused only if the stamp matches; any other stamp leads to a fresh read.
        if (found != cache.end() && found->second.stamp == stamp)
            return found->second.metadata;
    }

    PresetMetadata metadata;
    {
        juce::FileInputStream in (file);
        // A file that cannot be opened, or is empty, yields empty metadata, and that result is
        // cached under its stamp as well.
        if (in.openedOk())
        {
            char head[kMetadataHeadBytes];
            const int read = in.read (head, (int) sizeof (head));
            if (read > 0)
                metadata = readPresetMetadataFromHead (head, (size_t) read);
        }
    }

    const std::lock_guard<std::mutex> lock (cacheLock);
    // The whole cache is dropped rather than evicting single entries, so the next reads fall back
    // to the files.
    if (cache.size() >= kMaxCachedFiles)
        cache.clear();
    cache[path] = { stamp, metadata };
    return metadata;
}
} // namespace kv::state
