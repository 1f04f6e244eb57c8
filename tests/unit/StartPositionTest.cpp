// What plays from a position is a function of the project and that position: once what sounded
// before has died away (a kick rings for three seconds), how long the host played or stood still
// before pressing play does not change a sample of it (the record's noise, the wow, the synths).
#include "TestSupport.h"

#include "plugin/Parameters.h"
#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 500;

struct Session
{
    VirlProcessor processor;
    virltest::ScriptedPlayHead head;
    double ppq = 0.0;

    Session()
    {
        processor.setPlayHead (&head);
        processor.setNonRealtime (true);
        processor.prepareToPlay (rate, block);
        // SPÖKE plays what the ghost box cut from earlier output: by design it remembers the past.
        auto* tyst = processor.parameters().getParameter (vl::lid (7, "tyst"));
        tyst->setValueNotifyingHost (1.0f);
    }

    std::vector<float> run (double seconds, bool playing)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int done = 0; done < (int) (seconds * rate); done += block)
        {
            juce::AudioPlayHead::PositionInfo position;
            position.setBpm (124.0);
            position.setPpqPosition (ppq);
            position.setIsPlaying (playing);
            head.position = position;
            processor.processBlock (buffer, midi);
            if (playing)
                ppq += block * 124.0 / 60.0 / rate;
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        return out;
    }

    std::vector<float> playFromTheTop (double preRoll, double pause)
    {
        run (preRoll, true);
        run (pause, false);
        ppq = 0.0;
        return run (8.0, true);
    }
};

TEST (StartPosition, PlayingFromTheTopSoundsTheSameWhateverCameBefore)
{
    Session shortWay, longWay;
    const auto a = shortWay.playFromTheTop (1.0, 3.5);
    const auto b = longWay.playFromTheTop (3.7, 5.2);
    ASSERT_EQ (a.size(), b.size());
    size_t firstDifference = a.size();
    for (size_t i = 0; i < a.size() && firstDifference == a.size(); ++i)
        if (a[i] != b[i])
            firstDifference = i;
    EXPECT_EQ (firstDifference, a.size()) << "differs from sample " << firstDifference;
}

} // namespace
