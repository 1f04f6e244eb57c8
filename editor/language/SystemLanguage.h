// The user's language as the environment names it, read without touching the process locale.
#pragma once

#include <juce_core/juce_core.h>

namespace sprak
{

// The ISO 639 code of the locale the environment selects (LC_ALL, then LC_ADDRESS, then LANG),
// "" when that locale is C or missing. Any thread.
juce::String systemLanguageCode();

// The system rule: Swedish when the user's language code starts with "sv".
bool systemIsSwedish();

} // namespace sprak
