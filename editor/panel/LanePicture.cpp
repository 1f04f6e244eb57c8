// Scrolling geometry of a lane strip: the playhead stands still at 27 % of the width, the steps move.
#include "editor/panel/LanePicture.h"

#include <cmath>

namespace vl
{

namespace
{
// The playhead's x as a fraction of the width: at a width of 260 it stands 70.2 px in from the
// left edge.
constexpr float playheadAt = 0.27f;
constexpr float accentHeight = 0.86f, ghostHeight = 0.36f, plainHeight = 0.62f;
constexpr float playedDim = 0.35f; // steps already played fade to a third

// A modulo that stays non-negative, since C++ % keeps the sign of i: wrap (-3, 16) gives 13.
int wrap (int i, int m) { return ((i % m) + m) % m; }
} // namespace

LanePicture layOutLane (const View& view, int lane, juce::Rectangle<float> area)
{
    LanePicture pic;
    const float px = area.getX(), pw = area.getWidth(), ph = area.getHeight();
    pic.stepWidth = pw / (float) visibleSixteenths;
    pic.playX = px + playheadAt * pw;

    // Splits the position into whole and fraction: 37.25 gives 37 and 0.25, so every mark slides a
    // quarter step to the left.
    const double p = (double) view.position16;
    const auto whole = (std::int64_t) std::floor (p);
    const float frac = (float) (p - (double) whole);

    for (int i = firstOffset; i <= lastOffset; ++i)
    {
        const float x = ((float) i - frac) * pic.stepWidth + pic.playX;
        if (x < px || x > px + pw)
            continue;
        const std::int64_t k = whole + i;
        // Sixteenths before zero work too, because -16 % 16 and -4 % 4 are both 0.
        if (k % 16 == 0)
            pic.grid[(size_t) pic.gridCount++] = { (int) x, true };
        else if (k % 4 == 0)
            pic.grid[(size_t) pic.gridCount++] = { (int) x, false };
    }

    const auto& pattern = view.patterns[(size_t) lane];
    const int m = juce::jmax (1, pattern.length);
    // The lane's own step picks the pattern step at each offset, so a lane wraps on its own
    // length.
    const int s = (int) std::floor (view.step[(size_t) lane]);
    const float baseAlpha = view.gate[(size_t) lane] * 0.65f + 0.35f;
    const float barWidth = juce::jmax (3.0f, 0.55f * pic.stepWidth);

    for (int j = firstOffset; j <= lastOffset; ++j)
    {
        // With length 12 and s = 2, j = -3 reads step 11. The clamp keeps the index inside the
        // steps array.
        const auto& step = pattern.steps[(size_t) juce::jmin (wrap (s + j, m), maxSteps - 1)];
        if (! step.on)
            continue;
        // nudge counts hundredths of a step: a nudge of 25 draws the bar a quarter step later.
        const float x = pic.playX + ((float) step.nudge * 0.01f + ((float) j - frac)) * pic.stepWidth;
        if (x < px + 2.0f || x > px + pw - 4.0f)
            continue;
        const float height = (ph - 8.0f) * (step.accent ? accentHeight : step.ghost ? ghostHeight : plainHeight);
        pic.bars[(size_t) pic.barCount++] = { x, barWidth, height, baseAlpha * (j < 0 ? playedDim : 1.0f),
                                              step.reverse };
    }
    return pic;
}

} // namespace vl
