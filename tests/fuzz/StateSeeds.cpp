// Writes states saved by real instances as seeds for the state fuzzer: presets played for a while,
// a library, an extracted groove. From them it mutates projects rather than random bytes.
#include "plugin/StateBlob.h"
#include "plugin/VirlProcessor.h"

#include <array>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: virl_StateSeeds <corpus folder>\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    corpus.createDirectory();

    int written = 0;
    for (const int preset : { 0, 9, 27, 63 })
    {
        VirlProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        processor.applyPreset (preset);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 400; ++block)
            processor.processBlock (buffer, midi);

        if (preset == 27)
        {
            // A project with a library and its own groove as well.
            auto state = processor.parameters().copyState();
            state.setProperty ("bibliotek", "/home/user/Music/loop one.wav\n/home/user/Music/pack/two.flac", nullptr);
            std::array<float, 48> groove {};
            for (size_t i = 0; i < groove.size(); ++i)
                groove[i] = i < 16 ? 0.01f * (float) (i % 7) : 0.4f + 0.03f * (float) (i % 16);
            state.setProperty ("egen", vl::encodeEgen (groove), nullptr);
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        corpus.getChildFile ("seed-preset-" + juce::String (preset)).replaceWithData (saved.getData(), saved.getSize());
        ++written;
    }
    std::cout << "virl: " << written << " states in " << corpus.getFullPathName() << "\n";
    return written == 4 ? 0 : 1;
}
