// libFuzzer: any bytes as an audio file of each readable kind, chopped into the bank; or, where a
// file should be, a FIFO that nothing ever writes, which must be passed over without a wait.
#include "material/MergeImport.h"
#include "plugin/VirlProcessor.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include <sys/stat.h>

namespace
{
VirlProcessor& instance()
{
    // Never torn down: libFuzzer exits from inside the run, and JUCE's shutdown would race the
    // statics it leaves behind.
    [[maybe_unused]] static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new VirlProcessor();
    return processor;
}

const char* const extensions[] = { ".wav", ".aif", ".flac", ".ogg", ".mp3" };
constexpr int fileKinds = (int) std::size (extensions);
constexpr int kinds = fileKinds + 1; // the last: a FIFO
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] % kinds;
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("virl-fuzz" + juce::String (extensions[kind % fileKinds]));
    file.deleteFile();
    if (kind < fileKinds)
        file.replaceWithData (data + 1, size - 1);
    else if (::mkfifo (file.getFullPathName().toRawUTF8(), 0600) != 0)
        return 0;
    const auto outcome = instance().chopIntoBank (file, vl::importMaxChips, 10.0f);
    file.deleteFile();
    if (kind == fileKinds && outcome != VirlProcessor::ChopOutcome::unreadable)
        __builtin_trap(); // a FIFO read as audio
    return 0;
}
