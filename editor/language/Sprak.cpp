// Language state, lookup and the stored choice.
#include "editor/language/Sprak.h"

#include "editor/language/Ordlista.h"
#include "editor/language/SystemLanguage.h"

namespace sprak
{

bool& lage()
{
    static bool english = ! systemIsSwedish();
    return english;
}

bool& laddat()
{
    static bool loaded = false;
    return loaded;
}

const std::unordered_map<std::string_view, const char*>& karta()
{
    static const auto map = [] {
        std::unordered_map<std::string_view, const char*> m;
        m.reserve (kOrdlista.size());
        for (const auto& par : kOrdlista)
            m.emplace (par.svenska, par.engelska); // a repeated key keeps its first translation
        return m;
    }();
    return map;
}

namespace
{
const char* lookUp (const juce::String& text)
{
    const auto& map = karta();
    const auto found = map.find (std::string_view (text.toRawUTF8()));
    return found != map.end() ? found->second : nullptr;
}
} // namespace

juce::String tr (const juce::String& text)
{
    if (! laddat() || ! lage() || text.isEmpty())
        return text;
    if (const auto* english = lookUp (text))
        return juce::String::fromUTF8 (english);

    // " · ljusare" finds "· ljusare" and keeps its space: callers glue such pieces onto numbers.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed == text)
        return text;
    if (const auto* english = lookUp (trimmed))
    {
        const int at = text.indexOf (trimmed);
        return text.substring (0, at) + juce::String::fromUTF8 (english) + text.substring (at + trimmed.length());
    }
    return text;
}

juce::String trU (const char* utf8) { return tr (utf8 != nullptr ? juce::String::fromUTF8 (utf8) : juce::String()); }

juce::PropertiesFile::Options installningar()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "GRUVLAN";
    options.folderName = ".config/Trevlor"; // below the home folder on Linux, whatever XDG_CONFIG_HOME says
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    return options;
}

void laddaOm()
{
    const juce::PropertiesFile settings (installningar());
    const auto stored = settings.getValue ("sprak");
    const bool english = stored.isNotEmpty() ? stored == "en" : ! systemIsSwedish();
    lage() = english;
    laddat() = true;
}

void vaxla()
{
    // Before the first load tr shows Swedish, so the other language is English.
    const bool english = laddat() ? ! lage() : true;
    lage() = english;
    laddat() = true;

    // A failed save leaves this process switched; the next one falls back to what the file held.
    juce::PropertiesFile settings (installningar());
    settings.setValue ("sprak", english ? "en" : "sv");
    settings.saveIfNeeded();
}

} // namespace sprak
