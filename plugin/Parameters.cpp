/*
 * Builds the host's parameter layout from the parameter table: each global row becomes one
 * parameter under its own part as ID, then every lane row is repeated for all eight lanes with an
 * "l<lane>_" ID and the lane's name in front of the row's name. A row's kind picks a JUCE float,
 * choice or bool parameter. The file also holds each lane's defaults and the value-text formatters
 * that number rows point to, all of which round ties to even.
 */
#include "plugin/Parameters.h"

#include "engine/EngineParams.h"
#include "plugin/ParameterTable.h"

#include <cmath>

namespace vl
{

// Rows are lanes 0 to 7 and columns follow the order declared in Parameters.h, so column 3 is each
// lane's färg, which Presets.cpp jitters.
const std::array<std::array<float, 6>, 8> laneDefaults { {
    { 0.82f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f },    // KICK
    { 0.72f, 0.18f, 0.45f, -0.2f, 0.0f, 0.4f }, // BAS
    { 0.62f, 0.3f, 0.45f, 0.0f, 0.3f, 1.0f },   // KLICK
    { 0.55f, 0.35f, 0.5f, 0.2f, 0.5f, 0.7f },   // TICK
    { 0.5f, 0.4f, 0.35f, 0.0f, 0.6f, 1.0f },    // RÖST
    { 0.45f, 0.3f, 0.35f, -0.1f, 0.5f, 0.9f },  // TON
    { 0.38f, 0.15f, 0.4f, 0.0f, 0.8f, 1.0f },   // LUFT
    { 0.32f, 0.45f, 0.4f, -0.2f, 0.7f, 1.0f },  // SPÖKE
} };

namespace
{
// Nearest integer with ties to even, whatever rounding mode the caller left behind.
int nearestEven (double v)
{
    // std::round takes halves away from zero whatever the current rounding mode, and it gives the
    // answer whenever v is not exactly halfway.
    const double r = std::round (v);
    // An exact half is found by its fractional part; halving, rounding and doubling then land on
    // the even neighbour: 2.5 gives 1.25, then 1, then 2; 3.5 gives 1.75, then 2, then 4; -2.5
    // gives -2.
    if (std::abs (v - std::trunc (v)) == 0.5)
        return static_cast<int> (2.0 * std::round (v * 0.5));
    return static_cast<int> (r);
}

using Text = std::function<juce::String (float, int)>;

Text ignoringLength (juce::String (*f) (float))
{
    // Captures the plain function pointer and drops the maximum-length argument JUCE passes.
    return [f] (float v, int) { return f (v); };
}

std::unique_ptr<juce::RangedAudioParameter> floatParam (const juce::String& id, const juce::String& name, float start,
                                                        float end, float interval, float def,
                                                        juce::String (*text) (float))
{
    // Without a text function the attributes stay default, so JUCE formats the value itself.
    auto attributes = juce::AudioParameterFloatAttributes();
    if (text != nullptr)
        attributes = attributes.withStringFromValueFunction (ignoringLength (text));
    // Skew 1 keeps the range linear; every ID carries version hint 1.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (start, end, interval, 1.0f),
                                                        def, attributes);
}

std::unique_ptr<juce::RangedAudioParameter> choiceParam (const juce::String& id, const juce::String& name,
                                                         const juce::StringArray& items, int def)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, items, def);
}

std::unique_ptr<juce::RangedAudioParameter> switchParam (const juce::String& id, const juce::String& name, bool def)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, def);
}

std::unique_ptr<juce::RangedAudioParameter> fromRow (const ParamRow& row, const juce::String& id,
                                                     const juce::String& name, int lane)
{
    const float def = row.defaultValue (lane);
    switch (row.kind)
    {
        // The default index comes from the row's float by truncation, so a fallback of 2.0 picks
        // the third choice.
        case ParamKind::choice: return choiceParam (id, name, row.choices(), (int) def);
        // A toggle is on by default only when its default value is above 0.5.
        case ParamKind::toggle: return switchParam (id, name, def > 0.5f);
        case ParamKind::number: break;
    }
    // Number rows leave the switch and end here, with their range, step, default and value text.
    return floatParam (id, name, row.start, row.end, row.interval, def, row.text);
}
} // namespace

// Lane 3 with part "niva" gives "l3_niva".
juce::String lid (int lane, const juce::String& part) { return "l" + juce::String (lane) + "_" + part; }

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : globalRows())
        layout.add (fromRow (row, row.part, juce::String::fromUTF8 (row.name), -1));
    // All of lane 0's parameters come before lane 1's, giving 22 globals then 8 × 13 lane
    // parameters.
    for (int lane = 0; lane < 8; ++lane)
    {
        const auto prefix = juce::String::fromUTF8 (laneName[(size_t) lane]) + " ";
        for (const auto& row : laneRows())
            layout.add (fromRow (row, lid (lane, row.part), prefix + juce::String::fromUTF8 (row.name), lane));
    }
    return layout;
}

juce::String percentText (float v) { return juce::String (nearestEven (100.0 * (double) v)) + " %"; }

juce::String signedPercentText (float v)
{
    // No unit; positive values get a "+", zero gets none, and negatives keep their own minus: 0.2
    // reads "+20".
    return juce::String (v > 0.0f ? "+" : "") + juce::String (nearestEven (100.0 * (double) v));
}

// One decimal place: -3.25 reads "-3.2 dB" or "-3.3 dB" depending on the float.
juce::String decibelText (float v) { return juce::String (v, 1) + " dB"; }

juce::String integerText (float v) { return juce::String (nearestEven (v)); }

juce::String hertzText (float v) { return juce::String (nearestEven (v)) + " Hz"; }

// Values below 0.5 read "AUTO"; every other value reads as its nearest integer.
juce::String stepsText (float v) { return v < 0.5f ? juce::String ("AUTO") : juce::String (nearestEven (v)); }

juce::String signedIntegerText (float v) { return juce::String (v > 0.0f ? "+" : "") + juce::String (nearestEven (v)); }

} // namespace vl
