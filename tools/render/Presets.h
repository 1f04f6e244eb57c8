// VIRL's presets as the render tool knows them: listed, found by number or name, and applied
// through LV2 state as a host applies a preset.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vr
{

struct PresetName
{
    const char* family;
    const char* familyEnglish;
    const char* name;
    const char* nameEnglish;
};

/** The 64 presets in the window's order; number n on the command line is entry n - 1. */
const std::vector<PresetName>& presetNames();

/** One line per preset: "14  LEKSTUGA  Morvas Trappa", the English names in brackets where they differ. */
void listPresets();

/** The list index of a preset given as its number (1..64) or its name in either language,
    alone or as FAMILY/NAME, without regard to case. nullopt with a message naming the closest. */
std::optional<int> findPreset (const std::string& text, std::string& error);

/** An LV2 state that chooses preset index of plug-in pluginUri, as a host restores a preset:
    the plug-in's Program property, which JUCE hands to the processor as a program change. */
std::string presetState (const std::string& pluginUri, int index);

} // namespace vr
