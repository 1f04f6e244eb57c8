// The plug-in's state as a host saves it: JUCE's binary XML in its base64 text inside lilv's Turtle.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vh
{

/** Decodes JUCE's MemoryBlock::toBase64Encoding text: "<size>." then 6 bits per character, lowest bit first. */
std::optional<std::string> decodeJuceBase64 (const std::string& text);

/** JUCE's MemoryBlock::toBase64Encoding, the inverse of decodeJuceBase64. */
std::string encodeJuceBase64 (const std::string& bytes);

/** Where the quoted state text of plug-in pluginUri sits in a saved Turtle state: its two quotes. */
std::optional<std::pair<size_t, size_t>> stateStringQuotes (const std::string& turtle, const std::string& pluginUri);

/** The XML document inside the plug-in's state as saved through lilv, or nullopt. */
std::optional<std::string> stateXml (const std::string& turtle, const std::string& pluginUri);

/** The Turtle state with its XML document replaced, wrapped as JUCE's binary XML again. */
std::optional<std::string> withStateXml (const std::string& turtle, const std::string& pluginUri,
                                         const std::string& xml);

/** The value of the root element's attribute name in a state's XML, or nullopt. */
std::optional<std::string> xmlAttribute (const std::string& xml, const std::string& name);

/** The XML with the root's attribute name set to value (added when missing). */
std::string withXmlAttribute (const std::string& xml, const std::string& name, const std::string& value);

} // namespace vh
