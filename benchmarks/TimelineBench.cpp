// One picture of the GULD timeline at its 984 × 104 design size, over a full ring of 5, 10 or 20 minutes.
#include "family/GuldTimeline.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>

namespace
{

// Kept alive until the process ends: JUCE's shutdown list is a static made after this one, so a
// static runtime would walk it after it is gone.
juce::ScopedJuceInitialiser_GUI& juceRuntime()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    return *gui;
}

// A full ring of a groove-like signal, 32 bookmarks in it and the selection following the newest 32
// bars: the busiest picture the timeline draws.
struct FullRing
{
    explicit FullRing (int minutes)
    {
        recorder.prepare (minutes, 48000.0, 0);
        while (recorder.supply())
        {
        }
        const auto frames = recorder.capacity() + 30000;
        for (std::uint64_t f = 0; f < frames; ++f)
        {
            // A kick every quarter at 124 bpm over a bass line that never stops, and a break of
            // near silence every 64 bars: columns of all heights.
            const float kick = std::exp (-(float) (f % 23225) / 3000.0f);
            const float breakdown = (f / 23225) % 256 < 16 ? 0.05f : 1.0f;
            const float x = breakdown * (0.3f + 0.6f * kick) * std::sin ((float) f * 0.05f);
            recorder.write (x, -x);
        }
        for (int i = 0; i < 32; ++i)
            bookmarks[(size_t) i] = { recorder.writePos() - (std::uint64_t) (i + 1) * recorder.capacity() / 40, true };

        const gv::GuldPalette palette { juce::Colour (0xff191b1e), juce::Colour (0xff2b2f35), juce::Colour (0xcce07a3c),
                                        juce::Colour (0xffe8c25a), juce::Colour (0xff7fa6c4), juce::Colour (0xffdcd8d0),
                                        juce::Colour (0xff8d9097), juce::Colour (0xffe8c25a) };
        timeline = std::make_unique<gv::GuldTimeline> (recorder, palette);
        timeline->bookmarkCount = 32;
        timeline->bookmarks = [this] (int i) { return bookmarks[(size_t) i]; };
        timeline->setBounds (0, 0, 984, 104);
        timeline->followRecording();
    }

    gv::GuldRecorder recorder;
    std::array<gv::BookmarkSlot, 32> bookmarks {};
    std::unique_ptr<gv::GuldTimeline> timeline;
    juce::Image image { juce::Image::ARGB, 984, 104, true }; // as the window system's back buffer (XShm)
};

FullRing& ring (int minutes)
{
    static std::map<int, std::unique_ptr<FullRing>> rings;
    auto& r = rings[minutes];
    if (r == nullptr)
        r = std::make_unique<FullRing> (minutes);
    return *r;
}

// What a timer tick costs: the whole strip with its buttons, as the window's peer paints it.
void timelinePicture (benchmark::State& state)
{
    juceRuntime();
    auto& r = ring ((int) state.range (0));
    for (auto _ : state)
    {
        juce::Graphics g (r.image);
        r.timeline->paintEntireComponent (g, true);
    }
    state.counters["peakBytes"] = (double) (r.recorder.capacity() / gv::GuldRecorder::peakBlock);
}
// 66 ms between pictures: 1 ms would be 1.5 % of one core.
BENCHMARK (timelinePicture)->ArgName ("minutes")->Arg (5)->Arg (10)->Arg (20)->Unit (benchmark::kMicrosecond);

// What a timer tick repaints when the recording moved: the strip only, the rest of the picture stays.
void timelineStripPicture (benchmark::State& state)
{
    juceRuntime();
    auto& r = ring ((int) state.range (0));
    for (auto _ : state)
    {
        juce::Graphics g (r.image);
        g.reduceClipRegion (r.timeline->getStrip());
        r.timeline->paintEntireComponent (g, true);
    }
}
BENCHMARK (timelineStripPicture)->ArgName ("minutes")->Arg (5)->Arg (10)->Arg (20)->Unit (benchmark::kMicrosecond);

// The overview's arithmetic alone: the peak bytes folded into 964 columns.
void timelineColumns (benchmark::State& state)
{
    juceRuntime();
    auto& r = ring ((int) state.range (0));
    std::vector<std::uint8_t> columns (964), peaks;
    for (auto _ : state)
    {
        const auto held = r.recorder.window();
        const gv::RecordingWindow window { held.begin, held.end, r.recorder.capacity() };
        const auto firstBlock = held.begin / gv::GuldRecorder::peakBlock;
        peaks.resize ((size_t) (held.end / gv::GuldRecorder::peakBlock - firstBlock));
        r.recorder.readPeaks (firstBlock, (int) peaks.size(), peaks.data());
        gv::peakColumns (peaks, window, columns);
        benchmark::DoNotOptimize (columns.data());
    }
}
BENCHMARK (timelineColumns)->ArgName ("minutes")->Arg (5)->Arg (10)->Arg (20)->Unit (benchmark::kMicrosecond);

} // namespace
