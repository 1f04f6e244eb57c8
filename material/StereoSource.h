// Stereo audio as the chopper reads it: a run of frames at a time, from wherever it lies.
#pragma once

#include <cstring>

namespace vl
{

// Read by one thread at a time, for as long as the chop that reads it runs.
class StereoSource
{
public:
    virtual ~StereoSource() = default;

    // Frames there are to read: [0, frames()).
    virtual int frames() const = 0;

    // Frames [first, first + count), inside frames(), as floats into left and right.
    virtual void read (int first, int count, float* left, float* right) const = 0;
};

// Two channels of floats, as a decoded file or a caller's buffers hold them. Without one of
// them, or without frames, there is nothing to read.
class PlanarStereo final : public StereoSource
{
public:
    PlanarStereo (const float* left, const float* right, int n)
        : leftChannel (left), rightChannel (right), count (left != nullptr && right != nullptr && n > 0 ? n : 0)
    {}

    int frames() const override { return count; }

    void read (int first, int n, float* left, float* right) const override
    {
        std::memcpy (left, leftChannel + first, sizeof (float) * (unsigned) n);
        std::memcpy (right, rightChannel + first, sizeof (float) * (unsigned) n);
    }

private:
    const float* leftChannel;
    const float* rightChannel;
    int count;
};

} // namespace vl
