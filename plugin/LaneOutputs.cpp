/*
 * Routes each lane either to the main mix or to one of the extra stereo buses after it. Bus names
 * and the layout check serve the processor's bus setup. A table of atomic slots, one per lane, is
 * written from the window and saved as comma-separated text. Each block, the audio thread turns
 * that table into write pointers into the host buffer. Output 0 means the main mix everywhere: in
 * a slot, in the text, and in the slot a lane gets back when its index is out of range.
 */
#include "plugin/LaneOutputs.h"

#include "engine/EngineParams.h"

namespace vl
{

// The index is clamped to the lanes, so a k past the last lane gets the last lane's name rather
// than reading beyond the table.
juce::String laneOutputName (int k) { return juce::String::fromUTF8 (laneName[(size_t) juce::jlimit (0, numLanes - 1, k)]); }

bool isLaneLayoutSupported (const juce::AudioProcessor::BusesLayout& layout)
{
    if (layout.outputBuses.isEmpty())
        return false;
    const auto main = layout.outputBuses.getReference (0);
    // The main bus is index 0; it may not be switched off, unlike the lane buses checked below.
    if (main != juce::AudioChannelSet::stereo() && main != juce::AudioChannelSet::mono())
        return false;
    for (int k = 1; k < layout.outputBuses.size(); ++k)
    {
        const auto lane = layout.outputBuses.getReference (k);
        if (! lane.isDisabled() && lane != juce::AudioChannelSet::stereo() && lane != juce::AudioChannelSet::mono())
            return false;
    }
    return true;
}

// Relaxed loads are enough because each slot stands alone and publishes nothing else with it. A
// lane out of range reads as 0, the main mix.
int LaneRouting::outputOf (int lane) const noexcept
{
    return lane >= 0 && lane < numLanes ? outputs[(size_t) lane].load (std::memory_order_relaxed) : 0;
}

void LaneRouting::set (int lane, int output) noexcept
{
    if (lane >= 0 && lane < numLanes)
        outputs[(size_t) lane].store (std::clamp (output, 0, laneOutputCount), std::memory_order_relaxed);
}

bool LaneRouting::allMain() const noexcept
{
    for (const auto& o : outputs)
        if (o.load (std::memory_order_relaxed) != 0)
            return false;
    return true;
}

// Lane order, one number per lane, for example "0,3,0,0,0,0,0,1".
std::optional<juce::String> LaneRouting::toText() const
{
    if (allMain())
        return std::nullopt;
    juce::StringArray parts;
    for (const auto& o : outputs)
        parts.add (juce::String (o.load (std::memory_order_relaxed)));
    return parts.joinIntoString (",");
}

void LaneRouting::fromText (const juce::String& text)
{
    // All or nothing: the text needs exactly numLanes parts, each made only of digits and at most
    // laneOutputCount. Otherwise every lane goes to 0, so "0,9,…" or "-1,…" routes nothing.
    const auto parts = juce::StringArray::fromTokens (text, ",", {});
    const bool usable = parts.size() == numLanes && std::all_of (parts.begin(), parts.end(), [] (const juce::String& p) {
                            const auto t = p.trim();
                            return t.isNotEmpty() && t.containsOnly ("0123456789") && t.getIntValue() <= laneOutputCount;
                        });
    for (int lane = 0; lane < numLanes; ++lane)
        set (lane, usable ? parts[lane].trim().getIntValue() : 0);
}

LaneTaps LaneRouting::tapsFor (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer) const noexcept
{
    LaneTaps taps;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const int k = outputOf (lane);
        // A routing can name a bus the host never created; that lane keeps the tap entries a
        // default LaneTaps has.
        if (k == 0 || k >= processor.getBusCount (false))
            continue;
        const auto* bus = processor.getBus (false, k);
        if (bus == nullptr || ! bus->isEnabled() || bus->getNumberOfChannels() < 1)
            continue;
        const int first = processor.getChannelIndexInProcessBlockBuffer (false, k, 0);
        const int channels = bus->getNumberOfChannels();
        // This keeps both write pointers inside the buffer the host handed over this block.
        if (first < 0 || first + channels > buffer.getNumChannels())
            continue;
        taps.left[(size_t) lane] = buffer.getWritePointer (first);
        // A mono bus gets both sides pointed at its single channel.
        taps.right[(size_t) lane] = buffer.getWritePointer (channels > 1 ? first + 1 : first);
    }
    return taps;
}

} // namespace vl
