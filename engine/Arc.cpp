/*
 * Turns a bar number into a slow level arc and into per-lane gates for that bar. arc places the
 * bar in a cycle of p.bageMinutes minutes at the given tempo, eases between points of a fixed
 * curve and pulls the level from 1 toward it by p.bage. arcRestsLane mutes lanes whose level
 * threshold the arc falls below, and luckaMuted adds hash-chosen gaps that start at eight-bar
 * phrases. laneGates combines both into one 0 or 1 per lane with lane 0 always open, so the same
 * seed, lane and bar always give the same result.
 */
#include "engine/Arc.h"

#include "family/Random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vl
{

namespace
{
struct CurvePoint
{
    float x, y;
};

// The x values must rise from 0 to 1, since arc's search walks them in order and uses neighbouring
// points as a segment.
constexpr std::array<CurvePoint, 11> arcCurve { { { 0.00f, 0.22f },
                                                  { 0.12f, 0.50f },
                                                  { 0.28f, 0.82f },
                                                  { 0.40f, 0.68f },
                                                  { 0.55f, 0.95f },
                                                  { 0.70f, 1.00f },
                                                  { 0.76f, 0.35f },
                                                  { 0.84f, 0.55f },
                                                  { 0.90f, 0.98f },
                                                  { 0.97f, 0.50f },
                                                  { 1.00f, 0.22f } } };

// Indexed modulo 4, so a length of 8 is drawn twice as often as 4 or 16.
constexpr std::array<int, 4> gapLengths { 4, 8, 8, 16 };

constexpr bool arcIsOff (const EngineParams& p) { return p.bage <= 0.001f; }

// lowbias32 without its first xor-shift: the gap's lane and length come from the folded phrase hash.
constexpr std::uint32_t finishMix (std::uint32_t x)
{
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}
} // namespace

ArcPoint arc (std::int64_t bar, double bpm, const EngineParams& p)
{
    if (arcIsOff (p))
        return {};

    // Clamped to at least one minute so the cycle length is never zero.
    const double minutes = std::max (1, p.bageMinutes);
    double e = ((double) bar * 4.0 * 60.0 / bpm) / (minutes * 60.0);
    // Only the fraction is kept, so e stays in [0, 1) for any bar, negative ones included; e.g.
    // bpm 120, 2 minutes, bar 30 gives 60 s / 120 s = 0.5.
    e -= std::floor (e);

    size_t g = 1;
    // The loop stops at the last segment; for e = 0.5 it ends with g = 4, the segment from x 0.40
    // to 0.55.
    while (g < arcCurve.size() - 1 && e > arcCurve[g].x)
        ++g;
    const auto& a = arcCurve[g - 1];
    const auto& b = arcCurve[g];
    // Cosine easing from 0 to 1 across the segment: e = 0.5 gives 0.5 − 0.5·cos(2π/3) = 0.75, so y
    // = 0.68 + 0.27·0.75 ≈ 0.88.
    const double shape = 0.5 - 0.5 * std::cos (std::numbers::pi * (e - a.x) / (double) (b.x - a.x));
    const float y = a.y + (b.y - a.y) * (float) shape;

    ArcPoint point;
    // With p.bage at 0.5 and y = 0.22 the level is 0.61; at p.bage 1 it is y itself.
    point.level = 1.0f + p.bage * (y - 1.0f);
    point.drive = 1.05f * point.level + 0.35f;
    return point;
}

bool arcRestsLane (float level, int lane)
{
    // Lane 0 never rests; a lane with priority 2 rests while the level is below 0.28.
    return lane > 0 && level < 0.115f * (float) lanePriority[(size_t) lane] + 0.05f;
}

bool luckaMuted (const EngineParams& p, std::uint32_t seedAll, int lane, std::int64_t bar)
{
    // Floor division, so negative bars belong to negative phrases: -1 and -8 give phrase -1 and -9
    // gives -2.
    const std::int64_t phrase = bar >= 0 ? bar / 8 : -((-bar + 7) / 8);
    // Looks back over earlier phrases so a gap that started there can still cover this bar;
    // negative phrases start no gaps.
    for (std::int64_t j = std::max<std::int64_t> (0, phrase - 2); j <= phrase; ++j)
    {
        const auto l = gv::saltMix (gv::hashMix (seedAll, (std::uint32_t) j), 0x9217b585u);
        if (! (0.32f * p.bage > gv::unit (l)))
            continue;
        const auto t = l ^ (l >> 16);
        // The gap lane is always 1 to 7, so the kick is never chosen.
        const int gapLane = (int) (finishMix (t) % 7u) + 1;
        // The extra xor gives the length a hash of its own, separate from the lane's.
        const int length = gapLengths[finishMix (t ^ 0x55u) % 4u];
        if (gapLane == lane && 8 * j <= bar && bar < 8 * j + length)
            return true;
    }
    return false;
}

std::array<float, 8> laneGates (const EngineParams& p, std::uint32_t seedAll, std::int64_t bar, float level)
{
    std::array<float, 8> gates {};
    gates[0] = 1.0f;
    for (int lane = 1; lane < 8; ++lane)
    {
        // A rest from the arc takes precedence over the off check and over the gaps.
        if (arcRestsLane (level, lane))
            gates[(size_t) lane] = 0.0f;
        else if (arcIsOff (p))
            gates[(size_t) lane] = 1.0f;
        else
            gates[(size_t) lane] = luckaMuted (p, seedAll, lane, bar) ? 0.0f : 1.0f;
    }
    return gates;
}

} // namespace vl
