// The newest seconds of the GULD recording as the chopper reads them: copied a run at a time, so
// nothing waits for the chop and the recording may change its length meanwhile.
#pragma once

#include "family/GuldRecorder.h"
#include "material/StereoSource.h"

namespace vl
{

// Any thread but the audio thread, which writes on past these frames meanwhile.
class RecordedStretch final : public StereoSource
{
public:
    RecordedStretch (const gv::GuldRecorder& recorder, double seconds);

    int frames() const override { return count; }
    double sampleRate() const { return rate; }

    // A run overwritten before it was read (the recording started afresh) reads as silence.
    void read (int first, int n, float* left, float* right) const override;

private:
    const gv::GuldRecorder& source;
    std::uint64_t start = 0;
    int count = 0;
    double rate = 0.0;
};

} // namespace vl
