// Lane and box colours.
#include "editor/look/ArmColours.h"

#include <array>

namespace vl::ArmColours
{

// Out-of-range indices are clamped rather than rejected. lane (-3) gives the first entry and lane
// (12) the eighth, so no index reads outside the table.
juce::Colour lane (int i)
{
    static const std::array<juce::Colour, 8> lanes { juce::Colour (0xfff0e6d6), juce::Colour (0xffe07a3c),
                                                     juce::Colour (0xffe8a05a), juce::Colour (0xffe8c25a),
                                                     juce::Colour (0xffd77fa1), juce::Colour (0xff7fa6c4),
                                                     juce::Colour (0xff8fb59a), juce::Colour (0xffb0a4d6) };
    return lanes[(size_t) juce::jlimit (0, 7, i)];
}

// This table has six entries where lane has eight. The clamp to 0..5 means box (5) and any larger
// index share the last colour.
juce::Colour box (int i)
{
    static const std::array<juce::Colour, 6> boxes { juce::Colour (0xffe07a3c), juce::Colour (0xffe8c25a),
                                                     juce::Colour (0xffd77fa1), juce::Colour (0xff7fa6c4),
                                                     juce::Colour (0xff8fb59a), juce::Colour (0xffb0a4d6) };
    return boxes[(size_t) juce::jlimit (0, 5, i)];
}

} // namespace vl::ArmColours
