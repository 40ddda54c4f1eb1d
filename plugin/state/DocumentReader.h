#pragma once

// Careful reading of state documents that come from outside the instrument: host state blobs and
// preset files. Everything here refuses what it cannot read safely instead of guessing, so a
// damaged project or a stray file never changes the sound or brings the host down.

#include <juce_core/juce_core.h>
#include <memory>

namespace kv::state
{
// Largest document text (host state or preset file) the instrument will read. A real document
// is a few kilobytes.
inline constexpr size_t kMaxDocumentBytes = 16 * 1024 * 1024;

// Deepest element nesting accepted. A state document nests two levels; old versions used a
// few more for their cable layout.
inline constexpr int kMaxElementDepth = 64;

// Attributes read per element and different attribute names read per document; the reader
// leaves out the rest. A state document uses a dozen names and a dozen attributes per element.
inline constexpr int kMaxAttributesPerElement = 256;
inline constexpr int kMaxAttributeNamesPerDocument = 1024;

// Elements and different element names a readable document may have; a state document has a few
// hundred elements of three names.
inline constexpr int kMaxElementsPerDocument = 1 << 18;
inline constexpr int kMaxElementNamesPerDocument = 256;

// Magic number of the host state envelope ("VC2!" little-endian).
inline constexpr juce::uint32 kHostStateMagic = 0x21324356;

// Entity and character references, and comments, that one attribute value or one text between
// two tags may be broken into. The instrument writes a reference for each character of a name
// outside plain ASCII and for markup characters; a text of thousands comes only from a hostile
// document.
inline constexpr int kMaxPiecesPerText = 4096;

// Parses a document text with expat. Refused (empty result) when it is too long, declares a
// document type, is not well formed (an unknown entity, a cut text, an outer element that never
// ends), nests deeper than kMaxElementDepth, has more elements or different element names than
// kMaxElementsPerDocument and kMaxElementNamesPerDocument, a text of more than kMaxPiecesPerText
// pieces, or text after a processing instruction inside an element. Attributes beyond
// kMaxAttributesPerElement in one element, or with a name beyond the first
// kMaxAttributeNamesPerDocument different ones, are left out (when their values are readable).
// What follows the outer element is not read; of an attribute repeated in one element the first
// is read. Text that is only white space gives no text element.
std::unique_ptr<juce::XmlElement> parseDocumentText (const juce::String& text);

// How many document texts this process has parsed so far. A hostile document can cost seconds
// to read: tests check with it that each document is read no more than once.
int numDocumentTextsParsed() noexcept;

// Strict UTF-8 decoding of raw bytes; the text ends at the first zero byte. Fails (returns
// false) on malformed sequences. A leading byte order mark is skipped.
bool decodeUtf8 (const void* data, size_t numBytes, juce::String& result);

// The document inside a host state envelope (magic, 32-bit little-endian length, UTF-8 text).
std::unique_ptr<juce::XmlElement> readHostStateDocument (const void* data, int sizeInBytes);

// The document of a preset file: only a regular, readable file of sane size is read.
std::unique_ptr<juce::XmlElement> readDocumentFile (const juce::File& file);

// A decimal number as written in documents: optional white space, sign, digits with an optional
// point and exponent; "inf" and "infinity" in any letter case are read as infinite values.
struct Number
{
    enum class Kind { NotANumber, Finite, PlusInfinity, MinusInfinity };
    Kind kind = Kind::NotANumber;
    double value = 0.0;

    // True when the text is short and plain enough that the framework reads it unaided.
    bool plainText = false;
};
Number readNumber (const juce::String& text);

// An integer as the framework reads one (leading digits after optional white space and minus;
// anything that is not a number reads as 0), saturated to the int range instead of wrapping.
int readInteger (const juce::String& text);
} // namespace kv::state
