// The open window's work per picture (30 a second): one view tick and the repaint it causes, at three sizes.
#include "editor/VirlEditor.h"
#include "plugin/VirlProcessor.h"

#include <benchmark/benchmark.h>

namespace
{

// Kept alive until the process ends: JUCE's shutdown list is a static made after this one, so a
// static runtime would walk it after it is gone.
juce::ScopedJuceInitialiser_GUI& juceRuntime()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    return *gui;
}

// An editor on a playing instance; each step renders 32 ms of audio, ticks the panel and paints
// what the tick marked dirty, the way the window's peer does.
struct PlayingWindow
{
    explicit PlayingWindow (int width) : editor (processor), image (juce::Image::ARGB, width, width * 640 / 1000, true)
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        editor.setSize (width, width * 640 / 1000);
        render();
        editor.getContent().refresh();
    }

    void render()
    {
        for (int b = 0; b < 3; ++b)
            processor.processBlock (buffer, midi); // no play head: the instance free-runs at 124 BPM
    }

    // The dirty areas of one tick, in window coordinates.
    juce::RectangleList<int> dirty()
    {
        juce::RectangleList<int> areas;
        auto& content = editor.getContent();
        for (int i = 0; i < 8; ++i)
        {
            auto& strip = content.getLane (i);
            areas.add (editor.getLocalArea (&strip, strip.getPatternArea()));
        }
        areas.add (editor.getLocalArea (&content, content.getBarCounter()));
        return areas;
    }

    void paint (const juce::RectangleList<int>& areas)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (areas);
        editor.paintEntireComponent (g, true);
    }

    VirlProcessor processor;
    VirlEditor editor;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
    juce::Image image;
};

void editorFrame (benchmark::State& state)
{
    juceRuntime();
    PlayingWindow window ((int) state.range (0));
    const auto areas = window.dirty();
    for (auto _ : state)
    {
        state.PauseTiming();
        window.render();
        state.ResumeTiming();
        window.editor.getContent().refresh();
        window.paint (areas);
    }
}
// At 30 pictures a second, 1 ms per picture is 3 % of one core.
BENCHMARK (editorFrame)->ArgName ("width")->Arg (750)->Arg (1000)->Arg (1500)->Unit (benchmark::kMillisecond);

} // namespace
