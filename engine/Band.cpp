// BAND: the high end is lifted before the soft clip and lowered after it, so the drive bites
// the treble first, as tape does; a one-pole at 15 kHz then takes the edge off.
#include "engine/Band.h"

#include "engine/Float4.h"
#include "engine/MasterFilters.h"

namespace vl
{

void Band::prepare (double sampleRate)
{
    sideLeft = {};
    sideRight = {};
    emphasisCoefficient = master::onePoleCoefficient (sampleRate, 3000.0);
    deEmphasisCoefficient = master::onePoleCoefficient (sampleRate, 3000.0);
    rollOffCoefficient = master::onePoleCoefficient (sampleRate, 15000.0);
}

void Band::process (float* left, float* right, int n, float amount)
{
    if (amount <= 0.0001f)
        return;

    // Emphasis adds half the band's treble (input minus its 3 kHz low-pass); the drive rises to
    // 3.5× at full BAND and the make-up divides most of it back out.
    const float lift = 0.5f * amount;
    const float push = 1.0f + 2.5f * amount;
    const float makeUp = 1.0f / (1.0f + 1.2f * amount);
    const float cut = 0.33f * amount;
    const float soften = 0.5f * amount;

    // Both sides side by side, {left, right, -, -}: each element sees the operations of the scalar
    // drive (softClip4 is softClip element-wise), so the samples are the same.
    const Float4 emphasisK = splat (emphasisCoefficient), deEmphasisK = splat (deEmphasisCoefficient);
    const Float4 rollOffK = splat (rollOffCoefficient);
    Float4 emphasis { sideLeft.emphasis, sideRight.emphasis, 0.0f, 0.0f };
    Float4 deEmphasis { sideLeft.deEmphasis, sideRight.deEmphasis, 0.0f, 0.0f };
    Float4 rollOff { sideLeft.rollOff, sideRight.rollOff, 0.0f, 0.0f };
    for (int k = 0; k < n; ++k)
    {
        const Float4 in { left[k], right[k], 0.0f, 0.0f };
        emphasis += (in - emphasis) * emphasisK;
        Float4 y = softClip4 ((in + lift * (in - emphasis)) * push) * makeUp;
        deEmphasis += (y - deEmphasis) * deEmphasisK;
        y -= cut * (y - deEmphasis);
        rollOff += (y - rollOff) * rollOffK;
        const Float4 out = y + soften * (rollOff - y);
        left[k] = out[0];
        right[k] = out[1];
    }
    sideLeft = { emphasis[0], deEmphasis[0], rollOff[0] };
    sideRight = { emphasis[1], deEmphasis[1], rollOff[1] };
}

} // namespace vl
