// The binary blobs inside the saved state ("rulle", "egen") and the checks that keep a damaged state harmless.
#pragma once

#include "engine/RollSnapshot.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <optional>

namespace vl
{

// The snapshot plus four zero bytes, in JUCE's base64 text ("2248.…").
juce::String encodeRoll (const RollSnapshot& snapshot);

// Nothing unless the text is exactly what the encoder writes for 2248 bytes. Step flags are
// normalised; lengths, colour offsets, pitches and nudges are kept within range, so no saved byte
// can put the engine out of its depth.
std::optional<RollSnapshot> decodeRoll (const juce::String& text);

juce::String encodeEgen (const std::array<float, 48>& values);

// Nothing unless the text is exactly what the encoder writes for 192 bytes and every value is
// finite; timings, accents and ghost chances are clamped into their ranges.
std::optional<std::array<float, 48>> decodeEgen (const juce::String& text);

// A saved parameter value as a number, when the whole text is one finite number.
std::optional<double> parseSavedNumber (const juce::var& value);

// PARAM children whose value is not one finite number take the value current gives for their id,
// so those parameters keep what they hold; children current knows nothing of are removed.
void keepValuesThatDoNotParse (juce::ValueTree& state,
                               const std::function<std::optional<float> (const juce::String& id)>& current);

} // namespace vl
