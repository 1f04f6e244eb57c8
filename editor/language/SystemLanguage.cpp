// Reads the user's language from a private locale object: setlocale would switch the whole host
// process, and a host thread writing "0,5" for 0.5 into a project file meanwhile corrupts it.
#include "editor/language/SystemLanguage.h"

#include <langinfo.h>
#include <locale.h>

namespace sprak
{

juce::String systemLanguageCode()
{
    // All categories, as a process-wide setlocale (LC_ALL, "") would load them: when one of them is
    // missing that call fails and the language comes from the locale already in force, and so does ours.
    if (const auto fromEnvironment = newlocale (LC_ALL_MASK, "", (locale_t) nullptr))
    {
        const auto code = juce::String::fromUTF8 (nl_langinfo_l (_NL_ADDRESS_LANG_AB, fromEnvironment));
        freelocale (fromEnvironment);
        return code;
    }
    return juce::String::fromUTF8 (nl_langinfo (_NL_ADDRESS_LANG_AB));
}

bool systemIsSwedish()
{
    // The display language is this code followed by "-" and the region, so it starts with "sv"
    // exactly when the code does: one test covers both.
    return systemLanguageCode().startsWithIgnoreCase ("sv");
}

} // namespace sprak
