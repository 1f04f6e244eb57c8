// The editor's palette: a dark, warm ground with three accents, and one colour per lane and box.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vl::ArmColours
{

inline const juce::Colour ground { 0xff111214 };   // window background, dark text on bright fills
inline const juce::Colour panel { 0xff191b1e };    // popup menus, list boxes, panels
inline const juce::Colour raised { 0xff22252a };   // buttons, combo boxes, knob bodies
inline const juce::Colour line { 0xff2b2f35 };     // knob track, thin rules
inline const juce::Colour line2 { 0xff363b42 };    // outlines
inline const juce::Colour text { 0xffdcd8d0 };     // normal text
inline const juce::Colour muted { 0xff8d9097 };    // captions, disabled arcs
inline const juce::Colour sodium { 0xffe07a3c };   // accent: arrows, highlights, "on" buttons
inline const juce::Colour cold { 0xffe8c25a };     // second accent: arc, bar counter
inline const juce::Colour concrete { 0xff7fa6c4 }; // third accent: master knobs, lane toggles

// Lane i's colour, i clamped to 0..7 (KICK, BAS, KLICK, TICK, RÖST, TON, LUFT, SPÖKE).
juce::Colour lane (int i);
// Box i's colour, i clamped to 0..5 (KLICK, TICK, RÖST, TON, BRUS, the ghost box).
juce::Colour box (int i);

} // namespace vl::ArmColours
