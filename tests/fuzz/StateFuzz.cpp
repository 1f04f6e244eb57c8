// libFuzzer: any bytes as a saved state. The instance must stay usable and keep playing.
#include "engine/RollSnapshot.h"
#include "plugin/VirlProcessor.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <cstdint>

namespace
{
VirlProcessor& instance()
{
    // Never torn down: libFuzzer exits from inside the run, and JUCE's shutdown would race the
    // statics it leaves behind.
    [[maybe_unused]] static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new VirlProcessor();
    static const bool prepared = [] {
        processor.prepareToPlay (48000.0, 512);
        return true;
    }();
    juce::ignoreUnused (prepared);
    return processor;
}

// The fuzzer's bytes repeated to exactly size bytes, so they pass the size checks and reach the
// checks of what a blob holds.
juce::MemoryBlock shapedTo (const std::uint8_t* data, size_t size, size_t wanted)
{
    juce::MemoryBlock block (wanted, true);
    for (size_t i = 0; size > 0 && i < wanted; ++i)
        static_cast<std::uint8_t*> (block.getData())[i] = data[i % size];
    return block;
}

// A blob's text, now and then with one character put in from the fuzzer's bytes, as a damaged
// project file would carry it.
juce::String blobText (const std::uint8_t* data, size_t size, size_t wanted)
{
    auto text = shapedTo (data, size, wanted).toBase64Encoding();
    if (size >= 3 && data[0] % 3 == 0)
    {
        const int at = (int) (data[1] % (std::uint8_t) std::max (1, text.length()));
        text = text.substring (0, at) + juce::String::charToString ((juce::juce_wchar) std::max (1, (int) data[2]))
             + text.substring (at + 1);
    }
    return text;
}

// A valid state with the fuzzer's bytes in the places a damaged project file would carry them.
juce::MemoryBlock wrapped (const std::uint8_t* data, size_t size)
{
    std::string ascii;
    for (size_t i = 0; i < size; ++i)
        ascii += (char) std::max (1, data[i] & 0x7f); // text attributes hold valid text
    const juce::String text (ascii);
    juce::XmlElement xml ("VIRL");
    xml.setAttribute ("preset", text.getIntValue());
    xml.setAttribute ("bibliotek", text);
    xml.setAttribute ("rulle", blobText (data, size, vl::rollBlobSize));
    xml.setAttribute ("egen", size > 0 && data[0] % 2 == 0 ? blobText (data, size, 48 * sizeof (float)) : text);
    auto* param = xml.createNewChildElement ("PARAM");
    param->setAttribute ("id", "l3_niva");
    param->setAttribute ("value", text);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& processor = instance();
    processor.setStateInformation (data, (int) size);
    const auto block = wrapped (data, size);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            if (! std::isfinite (buffer.getSample (c, i)) || std::abs (buffer.getSample (c, i)) > 0.9661f)
                __builtin_trap();
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return 0;
}
