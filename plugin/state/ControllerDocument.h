#pragma once

// The studio's side of an instance, kept with the project but never with a sound: the controllers
// the player has taught it (a CONTROLLERS element of CC children under the document's root) and
// its kit routing (the root's midiChannel and triggerNote). A preset leaves all of it alone. The
// learned controllers can also be kept as the player's default, which every new instance starts
// from.

#include "../parameters/MidiCcBindings.h"
#include "../engine/Engine.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

namespace kv::controllers
{
inline constexpr const char* kControllersTag = "CONTROLLERS";
inline constexpr const char* kControllerTag = "CC";

// At most one binding per controller number.
inline constexpr int kMaxEntries = MidiCcBindings::kNumControllers;

// <CONTROLLERS><CC number="74" id="cutoff"/>...</CONTROLLERS>, by controller number.
std::unique_ptr<juce::XmlElement> createControllersXml (const MidiCcBindings& bindings);

// The bindings a CONTROLLERS element names. An entry is dropped when its number is not one a
// player can teach (0..119 but 110 and 119) or not a whole number, its id names no parameter a
// controller may move, its number or its parameter came earlier in the element, or 128 entries
// came before it. Nothing else is changed by a dropped entry.
std::vector<MidiCcBindings::Learned> readControllersXml (const juce::XmlElement& element, const MidiCcBindings& bindings);

// The first CONTROLLERS child of a document, or nullptr.
const juce::XmlElement* findControllers (const juce::XmlElement& document);

// Removes every CONTROLLERS child of a document (any letter case).
void removeControllers (juce::XmlElement& document);

// Kit routing as the root's attributes, and back. A missing attribute leaves that setting as it
// is; one that is not a whole number in its range (channel 0..16, note -1..127) reads as its
// default (every channel, every note).
void writeRouting (const KVEngine::MidiRouting& routing, juce::XmlElement& root);
void readRouting (const juce::XmlElement& root, KVEngine::MidiRouting& routing);

// The player's default controllers, in the instrument's data folder beside the presets.
juce::File defaultSettingsFile();
bool saveAsDefault (const MidiCcBindings& bindings);
// Sets the bindings from the default file; leaves them as they are when there is none or it
// cannot be read.
bool loadDefault (MidiCcBindings& bindings);
} // namespace kv::controllers
