#include "DocumentReader.h"
#include "PlatformFiles.h"
#include "StateInternals.h"

// Debian's expat is built with DTD support; this declares its entity amplification limits.
#ifndef XML_DTD
 #define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kv::state
{
namespace
{
using CharPointer = juce::String::CharPointerType;

bool isXmlSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ----- the document tree, built from expat's callbacks ------------------------------------------
// Builds the tree of one document and enforces the reading limits as the parser goes, so a hostile
// document stops at the element that breaks a limit instead of being built first. Element and
// attribute names become the framework's pooled names, which live as long as the program: that is
// why their number is bounded per document.
class TreeBuilder
{
public:
    TreeBuilder (const char* textToRead, size_t numBytes) : text (textToRead), size (numBytes) {}

    ~TreeBuilder()
    {
        if (parser != nullptr)
            XML_ParserFree (parser);
    }

    // True when the text reads as a document within the limits.
    bool run()
    {
        parser = XML_ParserCreate ("UTF-8");
        if (parser == nullptr)
            return false;

        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characterData);
        XML_SetCommentHandler (parser, comment);
        XML_SetProcessingInstructionHandler (parser, instruction);
        XML_SetCdataSectionHandler (parser, startCdata, endCdata);
        // The instrument's documents have no document type: a declaration (with its entity
        // definitions and references to other files) is refused where it starts, and nothing
        // outside the text is ever read.
        XML_SetStartDoctypeDeclHandler (parser, doctype);
        XML_SetEntityDeclHandler (parser, entityDeclaration);
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
        XML_SetBillionLaughsAttackProtectionMaximumAmplification (parser, 2.0f);
        XML_SetBillionLaughsAttackProtectionActivationThreshold (parser, 1024 * 1024);
#endif

        // The parser is stopped as soon as the outer element ends: what follows it (hosts have
        // padded states) is not read, as it never was.
        XML_Parse (parser, text, (int) size, XML_TRUE);
        return rootClosed && ! refused;
    }

    std::unique_ptr<juce::XmlElement> takeRoot() { return std::move (root); }

private:
    struct OpenElement
    {
        juce::XmlElement* element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    static TreeBuilder& from (void* userData) { return *static_cast<TreeBuilder*> (userData); }

    bool reading() const noexcept { return ! refused && ! rootClosed; }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    // The raw text of the event being reported.
    std::string_view currentEvent() const
    {
        // Debian 13's expat adds 64-bit forms of the position queries (and marks the old ones
        // deprecated, with the macro tested here); Debian 12's has only the old ones.
       #ifdef XML_ATTR_DEPRECATED
        const auto index = (std::int64_t) XML_GetCurrentByteIndex64 (parser);
        const auto count = (std::int64_t) XML_GetCurrentByteCount64 (parser);
       #else
        const auto index = (std::int64_t) XML_GetCurrentByteIndex (parser);
        const auto count = (std::int64_t) XML_GetCurrentByteCount (parser);
       #endif
        if (index < 0 || count <= 0 || (size_t) index + (size_t) count > size)
            return {};
        return { text + index, (size_t) count };
    }

    const juce::Identifier* elementName (const char* name)
    {
        std::string key (name);
        if (auto found = elementNames.find (key); found != elementNames.end())
            return &found->second;
        if ((int) elementNames.size() >= kMaxElementNamesPerDocument)
            return nullptr;
        const juce::Identifier identifier (juce::String::fromUTF8 (name));
        return &elementNames.emplace (std::move (key), identifier).first->second;
    }

    // The pooled name of an attribute, or nullptr when the document has used up its different
    // names. The instrument's own names are always read.
    const juce::Identifier* attributeName (const char* name)
    {
        std::string key (name);
        if (auto found = attributeNames.find (key); found != attributeNames.end())
            return &found->second;
        if ((int) attributeNames.size() - ownAttributeNames >= kMaxAttributeNamesPerDocument)
            return nullptr;
        const juce::Identifier identifier (juce::String::fromUTF8 (name));
        return &attributeNames.emplace (std::move (key), identifier).first->second;
    }

    void addChild (std::unique_ptr<juce::XmlElement> child)
    {
        open.back().children.push_back (std::move (child));
    }

    // The text read since the last tag becomes a text element, unless it is only white space.
    void endText()
    {
        if (textHasContent)
            addChild (std::unique_ptr<juce::XmlElement> (
                juce::XmlElement::createTextElement (juce::String::fromUTF8 (pendingText.data(), (int) pendingText.size()))));
        pendingText.clear();
        textHasContent = false;
        textPieces = 0;
        afterInstruction = false;
    }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& b = from (userData);
        if (! b.reading())
            return;

        if (! b.open.empty())
            b.endText();

        const auto* tag = b.elementName (name);
        if (tag == nullptr || ++b.elements > kMaxElementsPerDocument || (int) b.open.size() >= kMaxElementDepth)
        {
            b.refuse();
            return;
        }

        auto element = std::make_unique<juce::XmlElement> (*tag);
        int kept = 0;
        for (auto** a = attributes; a[0] != nullptr && kept < kMaxAttributesPerElement; a += 2)
        {
            if (const auto* attribute = b.attributeName (a[0]))
            {
                element->setAttribute (*attribute, juce::String::fromUTF8 (a[1]));
                ++kept;
            }
        }

        auto* raw = element.get();
        if (b.open.empty())
            b.root = std::move (element);
        else
            b.addChild (std::move (element));
        b.open.push_back ({ raw, {} });
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& b = from (userData);
        if (! b.reading() || b.open.empty())
            return;

        b.endText();

        // Children are put in front one by one, last first: appending walks the whole list.
        auto& closing = b.open.back();
        for (auto child = closing.children.rbegin(); child != closing.children.rend(); ++child)
            closing.element->prependChildElement (child->release());
        b.open.pop_back();

        if (b.open.empty())
        {
            b.rootClosed = true;
            XML_StopParser (b.parser, XML_FALSE);
        }
    }

    static void XMLCALL characterData (void* userData, const XML_Char* data, int length)
    {
        auto& b = from (userData);
        if (! b.reading() || b.open.empty())
            return;

        bool content = false;
        for (int i = 0; i < length && ! content; ++i)
            content = ! isXmlSpace (data[i]);

        if (content && b.afterInstruction)
        {
            // Earlier versions never finished reading text that follows a processing instruction;
            // the instrument never writes one, so such a document is still not read.
            b.refuse();
            return;
        }

        if (! b.inCdata)
        {
            const auto event = b.currentEvent();
            if (! event.empty() && event.front() == '&' && ++b.textPieces > kMaxPiecesPerText)
            {
                b.refuse();
                return;
            }
        }

        b.pendingText.append (data, (size_t) length);
        b.textHasContent |= content;
    }

    static void XMLCALL comment (void* userData, const XML_Char*)
    {
        auto& b = from (userData);
        if (b.reading() && ! b.open.empty() && ++b.textPieces > kMaxPiecesPerText)
            b.refuse();
    }

    static void XMLCALL instruction (void* userData, const XML_Char*, const XML_Char*)
    {
        auto& b = from (userData);
        if (b.reading() && ! b.open.empty())
            b.afterInstruction = true;
    }

    static void XMLCALL startCdata (void* userData)
    {
        auto& b = from (userData);
        b.inCdata = true;
        b.afterInstruction = false;
    }

    static void XMLCALL endCdata (void* userData) { from (userData).inCdata = false; }

    static void XMLCALL doctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        from (userData).refuse();
    }

    static void XMLCALL entityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                           const XML_Char*, const XML_Char*, const XML_Char*)
    {
        from (userData).refuse();
    }

    const char* const text;
    const size_t size;
    XML_Parser parser = nullptr;

    std::unique_ptr<juce::XmlElement> root;
    std::vector<OpenElement> open;
    bool refused = false;
    bool rootClosed = false;

    int elements = 0;
    std::unordered_map<std::string, juce::Identifier> elementNames;
    std::unordered_map<std::string, juce::Identifier> attributeNames {
        { attr::id, attr::id }, { attr::value, attr::value }, { attr::currentPresetName, attr::currentPresetName },
        { attr::currentPresetSource, attr::currentPresetSource }, { attr::pageBInitialised, attr::pageBInitialised },
        { attr::chainMode, attr::chainMode }, { attr::modDestinationSchema, attr::modDestinationSchema },
        { attr::lfoDestinationSchema, attr::lfoDestinationSchema }, { attr::hostProgram, attr::hostProgram },
        { attr::valueReadout, attr::valueReadout }, { attr::editorWidth, attr::editorWidth },
        { attr::editorHeight, attr::editorHeight }
    };
    const int ownAttributeNames = (int) attributeNames.size();

    std::string pendingText;
    bool textHasContent = false;
    int textPieces = 0;
    bool afterInstruction = false;
    bool inCdata = false;
};

// ----- start tags trimmed to the limits -------------------------------------------------------
size_t skipSpace (std::string_view s, size_t i)
{
    while (i < s.size() && isXmlSpace (s[i]))
        ++i;
    return i;
}

bool isXmlCharacter (juce::int64 code)
{
    return code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code <= 0xd7ff)
           || (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
}

// Length of the reference at the start of `s` (which starts with '&'): one of the five predefined
// entities or a character reference to a character XML allows; 0 for anything else.
size_t referenceLength (std::string_view s)
{
    for (const std::string_view name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (s.compare (0, name.size(), name) == 0)
            return name.size();

    if (s.compare (0, 2, "&#") != 0)
        return 0;
    const bool hex = s.size() > 2 && s[2] == 'x';
    size_t i = hex ? 3 : 2;
    juce::int64 code = 0;
    for (; i < s.size() && s[i] != ';'; ++i)
    {
        const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) s[i])
                              : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (digit < 0 || code > 0x10ffff)
            return 0;
        code = code * (hex ? 16 : 10) + digit;
    }
    return i < s.size() && i > (hex ? 3u : 2u) && isXmlCharacter (code) ? i + 1 : 0;
}

// A value that is left out must still be one expat would have read: no markup, only references
// it knows.
bool isReadableValue (std::string_view value)
{
    if (value.find ('<') != std::string_view::npos)
        return false;
    for (size_t at = value.find ('&'); at != std::string_view::npos; at = value.find ('&', at + 1))
        if (referenceLength (value.substr (at)) == 0)
            return false;
    return true;
}

// The text with its start tags trimmed to what the reader keeps of them: per element the first
// kMaxAttributesPerElement attributes, each name once (the first: XML forbids repeats, but damaged
// hosts have handed them over and every version read the first), and no name beyond the first
// kMaxAttributeNamesPerDocument different ones of the document (the instrument's own names always
// count). This runs before expat, which keeps every attribute name it meets: a text of millions of
// them would take seconds. The scan follows XML's markup (comments, CDATA sections, processing
// instructions, quoted values); a document type is left for expat to refuse. Refused here already:
// more start tags than kMaxElementsPerDocument, a value of more than kMaxPiecesPerText references.
enum class Trim { Unchanged, Trimmed, Refused };

Trim trimStartTags (std::string_view s, std::string& result)
{
    std::unordered_set<std::string_view> documentNames { attr::id, attr::value, attr::currentPresetName,
                                                         attr::currentPresetSource, attr::pageBInitialised,
                                                         attr::chainMode, attr::modDestinationSchema,
                                                         attr::lfoDestinationSchema, attr::hostProgram,
                                                         attr::valueReadout, attr::editorWidth, attr::editorHeight };
    const size_t ownNames = documentNames.size();

    // The names kept in the tag being read: a short list, and a set as well once it grows.
    constexpr size_t kShortTag = 16;
    std::vector<std::string_view> tagNames;
    std::unordered_set<std::string_view> wideTagNames;
    const auto inTag = [&] (std::string_view name) {
        if (tagNames.size() < kShortTag)
            return std::find (tagNames.begin(), tagNames.end(), name) != tagNames.end();
        return wideTagNames.count (name) > 0;
    };
    const auto keepInTag = [&] (std::string_view name) {
        tagNames.push_back (name);
        if (tagNames.size() == kShortTag)
            wideTagNames.insert (tagNames.begin(), tagNames.end());
        else if (tagNames.size() > kShortTag)
            wideTagNames.insert (name);
    };

    const auto skipPast = [&s] (size_t from, std::string_view end) {
        const auto at = s.find (end, from);
        return at == std::string_view::npos ? s.size() : at + end.size();
    };

    size_t copied = 0;
    int startTags = 0;
    for (size_t i = s.find ('<'); i < s.size(); i = s.find ('<', i))
    {
        const auto rest = s.substr (i);
        if (rest.compare (0, 4, "<!--") == 0) { i = skipPast (i + 4, "-->"); continue; }
        if (rest.compare (0, 9, "<![CDATA[") == 0) { i = skipPast (i + 9, "]]>"); continue; }
        if (rest.compare (0, 2, "<?") == 0) { i = skipPast (i + 2, "?>"); continue; }
        if (rest.compare (0, 2, "<!") == 0 || rest.compare (0, 2, "</") == 0) { i = skipPast (i + 2, ">"); continue; }

        if (++startTags > kMaxElementsPerDocument)
            return Trim::Refused;

        // The element's name, then name="value" pairs up to the end of the tag.
        size_t j = i + 1;
        while (j < s.size() && ! isXmlSpace (s[j]) && s[j] != '/' && s[j] != '>')
            ++j;
        if (tagNames.size() >= kShortTag)
            wideTagNames.clear();
        tagNames.clear();
        for (;;)
        {
            const size_t pairStart = j;
            const size_t nameStart = skipSpace (s, j);
            size_t nameEnd = nameStart;
            while (nameEnd < s.size() && ! isXmlSpace (s[nameEnd]) && s[nameEnd] != '=' && s[nameEnd] != '/'
                   && s[nameEnd] != '>')
                ++nameEnd;
            const size_t equals = skipSpace (s, nameEnd);
            if (nameEnd == nameStart || equals >= s.size() || s[equals] != '=')
                break;
            const size_t open = skipSpace (s, equals + 1);
            if (open >= s.size() || (s[open] != '"' && s[open] != '\''))
                break;
            const size_t close = s.find (s[open], open + 1);
            if (close == std::string_view::npos)
                break;
            j = close + 1;

            const auto value = s.substr (open + 1, close - open - 1);
            if (std::count (value.begin(), value.end(), '&') > kMaxPiecesPerText)
                return Trim::Refused;

            const auto name = s.substr (nameStart, nameEnd - nameStart);
            if (tagNames.size() < (size_t) kMaxAttributesPerElement && ! inTag (name))
            {
                if (documentNames.count (name) > 0)
                {
                    keepInTag (name);
                    continue;
                }
                if (documentNames.size() - ownNames < (size_t) kMaxAttributeNamesPerDocument)
                {
                    documentNames.insert (name);
                    keepInTag (name);
                    continue;
                }
            }

            if (! isReadableValue (value))
                return Trim::Refused;
            if (copied == 0)
                result.reserve (s.size());
            result.append (s.data() + copied, pairStart - copied);
            copied = j;
        }
        i = j;
    }

    if (copied == 0)
        return Trim::Unchanged;
    result.append (s.data() + copied, s.size() - copied);
    return Trim::Trimmed;
}

std::unique_ptr<juce::XmlElement> buildTree (std::string_view text)
{
    std::string trimmed;
    switch (trimStartTags (text, trimmed))
    {
        case Trim::Unchanged: break;
        case Trim::Trimmed: text = trimmed; break;
        case Trim::Refused: return {};
    }

    TreeBuilder builder (text.data(), text.size());
    return builder.run() ? builder.takeRoot() : nullptr;
}

// ----- UTF-8 ------------------------------------------------------------------------------------
bool isValidUtf8 (const unsigned char* p, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b = p[i];
        if (b < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        juce::uint32 code = 0;
        if ((b & 0xe0) == 0xc0)      { extra = 1; code = b & 0x1f; }
        else if ((b & 0xf0) == 0xe0) { extra = 2; code = b & 0x0f; }
        else if ((b & 0xf8) == 0xf0) { extra = 3; code = b & 0x07; }
        else
            return false;

        if (n - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char next = p[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }

        static constexpr juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (code < smallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }
    return true;
}
} // namespace

namespace
{
std::atomic<int> documentTextsParsed { 0 };
}

int numDocumentTextsParsed() noexcept { return documentTextsParsed.load(); }

std::unique_ptr<juce::XmlElement> parseDocumentText (const juce::String& text)
{
    ++documentTextsParsed;
    const auto numBytes = text.getNumBytesAsUTF8();
    if (numBytes == 0 || numBytes > kMaxDocumentBytes)
        return {};

    std::string_view document (text.toRawUTF8(), numBytes);

    // The XML declaration is skipped whatever it says (the text is UTF-8 by now), after any white
    // space in front of it, as every version of the instrument has read it.
    document.remove_prefix (std::min (skipSpace (document, 0), document.size()));
    if (document.compare (0, 5, "<?xml") == 0)
    {
        const auto end = document.find ("?>");
        if (end == std::string_view::npos)
            return {};
        document.remove_prefix (end + 2);
    }

    return buildTree (document);
}

bool decodeUtf8 (const void* data, size_t numBytes, juce::String& result)
{
    result = {};
    if (data == nullptr || numBytes == 0)
        return numBytes == 0;

    auto* bytes = static_cast<const unsigned char*> (data);
    if (auto* zero = std::memchr (bytes, 0, numBytes))
        numBytes = (size_t) (static_cast<const unsigned char*> (zero) - bytes);

    if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (! isValidUtf8 (bytes, numBytes))
        return false;

    result = juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes)),
                           juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + numBytes)));
    return true;
}

std::unique_ptr<juce::XmlElement> readHostStateDocument (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    auto* bytes = static_cast<const unsigned char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kHostStateMagic)
        return {};

    const auto storedLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength == 0)
        return {};

    const auto available = (size_t) sizeInBytes - 8;
    const auto length = juce::jmin (storedLength, available);
    if (length > kMaxDocumentBytes)
        return {};

    juce::String text;
    if (! decodeUtf8 (bytes + 8, length, text))
        return {};

    return parseDocumentText (text);
}

std::unique_ptr<juce::XmlElement> readDocumentFile (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    const auto size = file.getSize();
    if (size <= 0 || (juce::uint64) size > kMaxDocumentBytes)
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    juce::MemoryBlock bytes;
    const auto numRead = in.readIntoMemoryBlock (bytes, (ssize_t) kMaxDocumentBytes + 1);
    if (numRead == 0 || numRead > kMaxDocumentBytes || in.getStatus().failed())
        return {};

    juce::String text;
    if (! decodeUtf8 (bytes.getData(), numRead, text))
        return {};

    return parseDocumentText (text);
}

Number readNumber (const juce::String& text)
{
    Number result;
    auto p = text.getCharPointer().findEndOfWhitespace();

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    const auto onlyWhiteSpaceFrom = [] (CharPointer q) { return q.findEndOfWhitespace().isEmpty(); };

    // Infinite values, in the spellings number printers use.
    for (auto* word : { "infinity", "inf" })
    {
        const auto len = (int) std::strlen (word);
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (word), len) == 0 && onlyWhiteSpaceFrom (p + len))
        {
            result.kind = negative ? Number::Kind::MinusInfinity : Number::Kind::PlusInfinity;
            result.value = negative ? -std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::infinity();
            return result;
        }
    }

    std::string plain (negative ? "-" : "");
    int mantissaDigits = 0;
    bool nonZeroMantissa = false;
    const auto takeDigits = [&] {
        while (p.isDigit())
        {
            const auto c = (char) p.getAndAdvance();
            nonZeroMantissa |= (c != '0');
            ++mantissaDigits;
            if (plain.size() < 400)
                plain += c;
        }
    };

    takeDigits();
    if (*p == '.')
    {
        ++p;
        plain += '.';
        takeDigits();
    }

    if (mantissaDigits == 0)
        return result;

    long exponent = 0;
    bool hugeExponent = false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        bool negativeExponent = false;
        if (*p == '-' || *p == '+')
        {
            negativeExponent = (*p == '-');
            ++p;
        }
        if (! p.isDigit())
            return result;

        while (p.isDigit())
        {
            exponent = exponent * 10 + (long) (p.getAndAdvance() - '0');
            if (exponent > 100000)
            {
                hugeExponent = true;
                exponent = 100000;
            }
        }
        if (negativeExponent)
            exponent = -exponent;
    }

    if (! onlyWhiteSpaceFrom (p))
        return result;

    result.kind = Number::Kind::Finite;

    if (! nonZeroMantissa)
    {
        result.value = negative ? -0.0 : 0.0;
        result.plainText = ! hugeExponent && text.length() <= 40;
        return result;
    }

    if (hugeExponent || mantissaDigits > 390)
    {
        // Far beyond any float: decide by magnitude, the digits do not matter.
        if (exponent > 0 || (exponent == 0 && mantissaDigits > 390))
        {
            result.kind = negative ? Number::Kind::MinusInfinity : Number::Kind::PlusInfinity;
            result.value = negative ? -std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::infinity();
        }
        else
        {
            result.value = negative ? -0.0 : 0.0;
        }
        return result;
    }

    plain += 'e';
    plain += std::to_string (exponent);

    std::istringstream stream (plain);
    stream.imbue (std::locale::classic());
    double value = 0.0;
    stream >> value;

    if (stream.fail())
    {
        if (std::abs (value) >= std::numeric_limits<double>::max())
        {
            result.kind = negative ? Number::Kind::MinusInfinity : Number::Kind::PlusInfinity;
            result.value = negative ? -std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::infinity();
        }
        else
        {
            result.value = negative ? -0.0 : 0.0;
        }
        return result;
    }

    if (! std::isfinite (value))
    {
        result.kind = value > 0 ? Number::Kind::PlusInfinity : Number::Kind::MinusInfinity;
        return result;
    }

    result.value = value;
    result.plainText = text.length() <= 40 && std::abs (exponent) < 1000;
    return result;
}

int readInteger (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = (*p == '-');
    if (negative)
        ++p;

    juce::int64 value = 0;
    while (p.isDigit())
    {
        value = value * 10 + (juce::int64) (p.getAndAdvance() - '0');
        if (value > (juce::int64) std::numeric_limits<int>::max() + 1)
            value = (juce::int64) std::numeric_limits<int>::max() + 1;
    }

    if (negative)
        return (int) juce::jmax ((juce::int64) std::numeric_limits<int>::min(), -value);
    return (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), value);
}
} // namespace kv::state
