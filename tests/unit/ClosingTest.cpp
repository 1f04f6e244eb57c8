// A host freezes while it closes a plug-in: an instance goes promptly whatever its jobs are doing.
#include "AudioFixtures.h"
#include "LibraryTestSupport.h"
#include "TestSupport.h"

#include "material/MergeImport.h"
#include "plugin/VirlProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <iostream>

namespace
{

// Ten minutes of a drum loop: the chopper reads four of them.
juce::File tenMinuteFile (const juce::File& dir)
{
    const auto file = dir.getChildFile ("ten minutes.wav");
    const auto loop = virltest::drumLoop (1, 44100.0, 4.0);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return {};
    for (int i = 0; i < 150; ++i)
        writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples());
    return file;
}

double millisecondsOf (const std::function<void()>& work)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    work();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

TEST (Closing, AnInstanceGoesPromptlyWithAChopOfALongFileUnderWay)
{
    const juce::TemporaryFile dir { "closing" };
    ASSERT_TRUE (dir.getFile().createDirectory());
    const auto file = tenMinuteFile (dir.getFile());
    ASSERT_TRUE (file.existsAsFile());

    // How long the chop takes when nothing interrupts it.
    double fullChopMs = 0.0;
    {
        VirlProcessor processor;
        fullChopMs = millisecondsOf ([&] {
            EXPECT_EQ (processor.chopIntoBank (file, vl::importMaxChips, vl::importMaxSeconds),
                       VirlProcessor::ChopOutcome::cut);
        });
    }

    auto processor = std::make_unique<VirlProcessor>();
    processor->addToLibrary (juce::StringArray (file.getFullPathName()));
    for (int waited = 0; waited < 5000 && processor->radioJobsPending() == 0; ++waited)
        juce::Thread::sleep (1);
    ASSERT_GT (processor->radioJobsPending(), 0) << "the first chop of the new file began";
    juce::Thread::sleep ((int) std::min (100.0, fullChopMs / 10.0));

    const auto closeMs = millisecondsOf ([&] { processor.reset(); });
    std::cout << "a whole chop of four minutes: " << fullChopMs << " ms; closing during it: " << closeMs << " ms\n";
    EXPECT_LT (closeMs, fullChopMs / 2.0) << "closing waited for the chop to finish";
    dir.getFile().deleteRecursively();
}

} // namespace
