// Where a lane strip draws its grid and steps around the playhead, computed from one View.
#pragma once

#include "engine/View.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vl
{

struct GridLine
{
    int x = 0;
    bool bar = false; // a bar line (every 16th sixteenth), else a beat line
};

struct StepBar
{
    float x = 0.0f; // left edge
    float width = 0.0f;
    float height = 0.0f;
    float alpha = 0.0f;
    bool reverse = false;
};

// 26 sixteenths are visible; 7 before the playhead and 19 after it are tried, 27 at most drawn.
constexpr int visibleSixteenths = 26;
constexpr int firstOffset = -7;
constexpr int lastOffset = 19;
constexpr int maxMarks = lastOffset - firstOffset + 1;

struct LanePicture
{
    float stepWidth = 0.0f;
    float playX = 0.0f;
    std::array<GridLine, maxMarks> grid {};
    int gridCount = 0;
    std::array<StepBar, maxMarks> bars {};
    int barCount = 0;
};

// Message thread. The picture of lane in the pattern area; no allocation.
LanePicture layOutLane (const View& view, int lane, juce::Rectangle<float> area);

} // namespace vl
