// The editor's language layer: Swedish texts in, the active language out, and the stored choice.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string_view>
#include <unordered_map>

namespace sprak
{

// All functions here run on the message thread; the state is process-wide and outlives editors.

// English is active. Initialised on first use from the system language.
bool& lage();
// The stored choice has been loaded at least once (false until the first laddaOm).
bool& laddat();
// Swedish text to English text, built on first use from kOrdlista.
const std::unordered_map<std::string_view, const char*>& karta();

// The translation of text in the active language; unknown texts come back unchanged.
juce::String tr (const juce::String& text);
// tr of a UTF-8 C string; null counts as empty.
juce::String trU (const char* utf8);

// Translates the texts of a component tree in place; does nothing in Swedish or before laddaOm.
void oversattAllt (juce::Component& component);

// Loads the stored choice; without one the system language decides. Every new editor calls it.
void laddaOm();
// The language button: flips the language and stores the choice at once.
void vaxla();

// Where the choice lives: "GRUVLAN.settings" in ~/.config/Trevlor.
juce::PropertiesFile::Options installningar();

} // namespace sprak
