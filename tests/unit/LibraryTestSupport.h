// Adding to the library as the editor does, and waiting for the answer the editor would get.
#pragma once

#include "TestSupport.h"

#include "plugin/VirlProcessor.h"

#include <optional>

namespace virltest
{

// The message loop runs meanwhile, as it does in a host; nothing when no answer came within 20 s.
inline std::optional<VirlProcessor::LibraryAddition> addAndWait (VirlProcessor& processor,
                                                                  const juce::StringArray& paths)
{
    std::optional<VirlProcessor::LibraryAddition> answer;
    processor.addToLibrary (paths, [&answer] (VirlProcessor::LibraryAddition a) { answer = a; });
    for (int waited = 0; waited < 20000 && ! answer; waited += 5)
        pumpMessages (5);
    return answer;
}

} // namespace virltest
