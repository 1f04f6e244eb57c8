// The one description of every parameter: its ID, name, range or choices, default, value text and
// the snapshot field it feeds. The host's layout, the audio thread's cache and snapshot, and the
// editor's controls are all made from it, so they can never disagree.
#pragma once

#include "engine/EngineParams.h"

#include <juce_core/juce_core.h>

#include <span>

namespace vl
{

enum class ParamKind
{
    number,
    choice,
    toggle
};

struct ParamRow
{
    const char* part; // the global ID, or a lane's part ("niva" for "l3_niva")
    const char* name; // UTF-8; a lane row's name follows the lane's name
    ParamKind kind;
    float start = 0.0f, end = 1.0f, interval = 0.0f; // number
    float fallback = 0.0f;                           // default value, or the default choice's index
    float (*defaultFor) (int lane) = nullptr;        // lane rows whose default differs per lane
    juce::StringArray (*choices)() = nullptr;        // choice
    juce::String (*text) (float) = nullptr;          // number: its value text
    void (*feed) (EngineParams&, float) = nullptr;   // globals the engine reads
    void (*feedLane) (LaneParams&, float) = nullptr; // lane rows
    // Globals without a feed (radio, ghost source, ring channel, GULD length) are read where they
    // are used, by the processor.

    float defaultValue (int lane) const { return defaultFor != nullptr ? defaultFor (lane) : fallback; }
};

// The 22 globals in host order, then the 13 parts of every lane.
std::span<const ParamRow> globalRows();
std::span<const ParamRow> laneRows();

} // namespace vl
