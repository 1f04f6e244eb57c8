#include "plugin/StateBlob.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstring>

namespace vl
{

namespace
{
// JUCE's own encoder writes one character of this alphabet per six bits.
constexpr const char* base64Alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

std::optional<juce::MemoryBlock> decode (const juce::String& text, size_t expectedSize)
{
    // JUCE's decoder allocates whatever size the text's prefix claims ("4000000000." would take
    // gigabytes), so the prefix must name exactly the size expected before it gets there.
    const auto prefix = text.upToFirstOccurrenceOf (".", false, false);
    if (prefix.isEmpty() || ! prefix.containsOnly ("0123456789")
        || prefix != juce::String ((juce::uint64) expectedSize))
        return std::nullopt;
    // The decoder also skips characters outside its alphabet and leaves missing bits zero, and
    // still reports success: a damaged blob would read as zeros (a roll of empty lanes). Only the
    // exact text the encoder writes for this size is taken.
    const auto body = text.substring (prefix.length() + 1);
    if ((size_t) body.length() != (expectedSize * 8 + 5) / 6 || ! body.containsOnly (base64Alphabet))
        return std::nullopt;
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (text) || block.getSize() != expectedSize)
        return std::nullopt;
    return block;
}

float finiteOr (float v, float fallback) { return std::isfinite (v) ? v : fallback; }

// Wider than anything generation or mutation writes (an octave down to a tenth up), narrow
// enough that no chip is pitched into a whistle or a rumble.
constexpr int savedPitchLimit = 24;
// Hundredths of a sixteenth; the engine keeps a hit within its own sixteenth whatever it reads.
constexpr int savedNudgeLimit = 45;

void sanitise (Pattern& p)
{
    p.length = std::clamp (p.length, 1, maxSteps);
    p.fargShift = std::clamp (finiteOr (p.fargShift, 0.0f), -0.4f, 0.4f);
    for (auto& step : p.steps)
    {
        step.pitch = (std::int8_t) std::clamp ((int) step.pitch, -savedPitchLimit, savedPitchLimit);
        step.nudge = (std::int8_t) std::clamp ((int) step.nudge, -savedNudgeLimit, savedNudgeLimit);
    }
}

// Bools in a saved step may hold any byte; only 0 and 1 are valid objects of type bool.
void normaliseStepBytes (unsigned char* patternBytes)
{
    for (int s = 0; s < maxSteps; ++s)
    {
        auto* step = patternBytes + offsetof (Pattern, steps) + (size_t) s * sizeof (Step);
        for (int flag = 0; flag < 4; ++flag)
            step[flag] = step[flag] != 0 ? 1 : 0;
    }
}
} // namespace

juce::String encodeRoll (const RollSnapshot& snapshot)
{
    std::array<char, rollBlobSize> bytes {};
    std::memcpy (bytes.data(), &snapshot, sizeof (RollSnapshot));
    return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding();
}

std::optional<RollSnapshot> decodeRoll (const juce::String& text)
{
    auto block = decode (text, rollBlobSize);
    if (! block)
        return std::nullopt;

    auto* bytes = static_cast<unsigned char*> (block->getData());
    for (int lane = 0; lane < numLanes; ++lane)
        normaliseStepBytes (bytes + (size_t) lane * sizeof (RollSnapshotLane));

    RollSnapshot snapshot;
    std::memcpy (&snapshot, bytes, sizeof (RollSnapshot));
    for (auto& lane : snapshot.lanes)
    {
        sanitise (lane.basePattern);
        lane.padding = 0;
    }
    return snapshot;
}

juce::String encodeEgen (const std::array<float, 48>& values)
{
    return juce::MemoryBlock (values.data(), sizeof (values)).toBase64Encoding();
}

std::optional<std::array<float, 48>> decodeEgen (const juce::String& text)
{
    const auto block = decode (text, 48 * sizeof (float));
    if (! block)
        return std::nullopt;
    std::array<float, 48> values {};
    std::memcpy (values.data(), block->getData(), sizeof (values));
    if (! std::all_of (values.begin(), values.end(), [] (float v) { return std::isfinite (v); }))
        return std::nullopt;
    // Timing in sixteenths (the engine keeps a hit within its own sixteenth), then accent and
    // ghost probability, both fractions: an accent of 1e30 would drive every chip to full scale.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = i < 16 ? std::clamp (values[i], -0.45f, 0.45f) : std::clamp (values[i], 0.0f, 1.0f);
    return values;
}

std::optional<double> parseSavedNumber (const juce::var& value)
{
    if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
    {
        const auto number = (double) value;
        return std::isfinite (number) ? std::optional (number) : std::nullopt;
    }
    if (! value.isString())
        return std::nullopt;
    // The whole text must be one number: JUCE's own conversion reads "" and "zebra" as 0 and
    // "1-2" as 1, which would set a parameter to a value nobody saved.
    const auto text = value.toString().trim().toStdString();
    if (text.empty())
        return std::nullopt;
    // from_chars, unlike strtod, ignores the host's locale (a decimal comma would cut "0.5" short).
    double number = 0.0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars (text.data(), end, number);
    if (error != std::errc {} || stop != end || ! std::isfinite (number))
        return std::nullopt;
    return number;
}

void keepValuesThatDoNotParse (juce::ValueTree& state,
                               const std::function<std::optional<float> (const juce::String& id)>& current)
{
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        auto child = state.getChild (i);
        if (! child.hasType ("PARAM") || parseSavedNumber (child.getProperty ("value")))
            continue;
        // A parameter without a value in the restored tree falls back to its default: the value it
        // holds now is written in instead.
        if (const auto value = current (child.getProperty ("id").toString()))
            child.setProperty ("value", *value, nullptr);
        else
            state.removeChild (i, nullptr);
    }
}

} // namespace vl
