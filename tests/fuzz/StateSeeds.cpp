// Writes states saved by real instances as seeds for the state fuzzer: presets played for a while,
// a library, an extracted groove, and the same project with malformed UTF-8 in its library's text.
// From them it mutates projects rather than random bytes.
#include "plugin/StateBlob.h"
#include "plugin/VirlProcessor.h"

#include <array>
#include <iostream>
#include <string>

namespace
{
// Sequences that look like UTF-8 to a check that only adds up bytes: continuation bytes that are
// none, zero bytes inside a sequence, overlong forms, surrogate halves, code points past U+10FFFF,
// and a sequence cut off by the end of the text.
const std::array<std::string, 9> malformed { "\xC3\x41",         std::string ("\xE1\x00\x00", 3),
                                             "\xE1\xF4\x41",     "\xC0\xAF",
                                             "\xE0\x80\xAF",     "\xED\xA0\x80",
                                             "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
                                             "\xF0\x9F\x98" };

// The saved state with bytes put into its text after `after`, its length word set to match, as a
// project file damaged in place would carry them (JUCE's XML writer never writes such text).
juce::MemoryBlock withBytesAfter (const juce::MemoryBlock& saved, const std::string& after, const std::string& bytes,
                                  bool atTheEnd)
{
    const auto* data = static_cast<const char*> (saved.getData());
    std::string text (data + 8, saved.getSize() - 9);
    const auto at = text.find (after);
    if (at == std::string::npos)
        return {};
    if (atTheEnd)
        text.resize (at + after.size()); // cut off there, as a truncated file
    text.insert (at + after.size(), bytes);
    juce::MemoryOutputStream out;
    out.write (data, 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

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

        if (preset == 27)
            for (size_t k = 0; k < malformed.size(); ++k)
            {
                const bool atTheEnd = k + 1 == malformed.size();
                const auto damaged = withBytesAfter (saved, "/home/user/Music/", malformed[k], atTheEnd);
                corpus.getChildFile ("seed-utf8-" + juce::String ((int) k))
                    .replaceWithData (damaged.getData(), damaged.getSize());
                written += damaged.getSize() > 0 ? 1 : 0;
            }
    }
    std::cout << "virl: " << written << " states in " << corpus.getFullPathName() << "\n";
    return written == 4 + (int) malformed.size() ? 0 : 1;
}
