/*
 * Reads and rewrites a plug-in state kept as JUCE binary XML inside lilv's Turtle text.
 * stateStringQuotes finds the quoted value after the plug-in's StateString key. stateXml decodes
 * that value with decodeJuceBase64 and drops the 8-byte header. withStateXml does the reverse: it
 * rebuilds the header, encodes it with encodeJuceBase64 and splices the result between the same
 * two quotes. xmlAttribute and withXmlAttribute read and set one attribute of the root element
 * with regular expressions, so a caller can edit a setting between stateXml and withStateXml.
 */
#include "host/StateText.h"

#include <cstdint>
#include <regex>

namespace vh
{

namespace
{
// A character's position in this string is its 6-bit value, so find() decodes it and indexing
// encodes it.
const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
}

std::optional<std::string> decodeJuceBase64 (const std::string& text)
{
    // The prefix must be 1 to 12 decimal digits ending at the first dot, which keeps stoull in
    // range: "12.xyz" passes, while ".xyz" and "1a.xyz" are refused.
    const auto dot = text.find ('.');
    if (dot == std::string::npos || dot == 0 || dot > 12
        || text.find_first_not_of ("0123456789") != dot)
        return std::nullopt;
    const auto size = std::stoull (text.substr (0, dot));
    // A declared size above 1 GiB is refused before anything is allocated.
    if (size > (1u << 30))
        return std::nullopt;
    std::string bytes ((size_t) size, '\0');
    size_t bit = 0;
    for (size_t i = dot + 1; i < text.size(); ++i)
    {
        const auto value = alphabet.find (text[i]);
        if (value == std::string::npos)
            return std::nullopt;
        // Each character adds 6 bits, lowest first, to one bit stream. Bits past size*8 are
        // dropped, and bytes the text does not reach stay zero.
        for (int b = 0; b < 6; ++b, ++bit)
            if (bit / 8 < size && ((value >> b) & 1u) != 0)
                bytes[bit / 8] = (char) (bytes[bit / 8] | (1 << (bit % 8)));
    }
    return bytes;
}

std::string encodeJuceBase64 (const std::string& bytes)
{
    std::string text = std::to_string (bytes.size()) + ".";
    const size_t bits = bytes.size() * 8;
    // Example: the single byte 0x41 gives "1." and then two characters, for bits 0 to 5 (value 1)
    // and bits 6 to 7 (value 1), so "1.AA". The last group's missing high bits stay zero.
    for (size_t bit = 0; bit < bits; bit += 6)
    {
        unsigned value = 0;
        for (size_t b = 0; b < 6 && bit + b < bits; ++b)
            value |= (unsigned) (((unsigned char) bytes[(bit + b) / 8] >> ((bit + b) % 8)) & 1u) << b;
        text += alphabet[value];
    }
    return text;
}

std::optional<std::pair<size_t, size_t>> stateStringQuotes (const std::string& turtle, const std::string& pluginUri)
{
    // The first occurrence of the key is used. The alphabet has no quote character, so the next
    // quote after the opening one ends the value.
    const auto key = "<" + pluginUri + ":StateString>";
    const auto at = turtle.find (key);
    const auto open = at == std::string::npos ? at : turtle.find ('"', at + key.size());
    const auto close = open == std::string::npos ? open : turtle.find ('"', open + 1);
    if (close == std::string::npos)
        return std::nullopt;
    return std::pair { open, close };
}

std::optional<std::string> stateXml (const std::string& turtle, const std::string& pluginUri)
{
    const auto quotes = stateStringQuotes (turtle, pluginUri);
    if (! quotes)
        return std::nullopt;
    const auto [open, close] = *quotes;
    const auto block = decodeJuceBase64 (turtle.substr (open + 1, close - open - 1));
    // JUCE's binary XML: magic "VC2!", a 32-bit size, the text, a zero byte.
    if (! block || block->size() < 9 || block->compare (0, 4, "VC2!") != 0)
        return std::nullopt;
    // The header is 4 magic bytes and a 4-byte size. The text is read up to its first zero byte,
    // not by the stored size, and the size check needs the header plus at least that zero.
    return std::string (block->c_str() + 8);
}

std::optional<std::string> withStateXml (const std::string& turtle, const std::string& pluginUri,
                                         const std::string& xml)
{
    const auto quotes = stateStringQuotes (turtle, pluginUri);
    if (! quotes)
        return std::nullopt;
    const auto [open, close] = *quotes;
    std::string block = "VC2!";
    const auto size = (uint32_t) xml.size();
    // The size is written low byte first, matching the 32-bit field stateXml skips.
    for (int i = 0; i < 4; ++i)
        block += (char) ((size >> (8 * i)) & 0xffu);
    block += xml;
    block += '\0';
    // The prefix keeps the opening quote and the suffix starts at the closing one, so only the
    // text between them changes.
    return turtle.substr (0, open + 1) + encodeJuceBase64 (block) + turtle.substr (close);
}

std::optional<std::string> xmlAttribute (const std::string& xml, const std::string& name)
{
    std::smatch match;
    // The match starts at the XML declaration and stays inside the first element's tag. The
    // required whitespace before name stops "name" from matching inside, for example, "xname".
    if (! std::regex_search (xml, match, std::regex ("^<\\?xml[^>]*>\\s*<[A-Za-z]+[^>]*?\\s" + name + "=\"([^\"]*)\"")))
        return std::nullopt;
    return match[1].str();
}

std::string withXmlAttribute (const std::string& xml, const std::string& name, const std::string& value)
{
    std::smatch match;
    // Three groups keep everything around the old value, so only the value itself is replaced.
    const std::regex existing ("(^<\\?xml[^>]*>\\s*<[A-Za-z]+[^>]*?\\s" + name + "=\")([^\"]*)(\")");
    if (std::regex_search (xml, match, existing))
        return match.prefix().str() + match[1].str() + value + match[3].str() + match.suffix().str();
    // With no such attribute, it is inserted right after the root's tag name.
    const std::regex root ("(^<\\?xml[^>]*>\\s*<[A-Za-z]+)");
    if (std::regex_search (xml, match, root))
        return match.prefix().str() + match[1].str() + " " + name + "=\"" + value + "\"" + match.suffix().str();
    // Without a leading XML declaration, the text comes back unchanged.
    return xml;
}

} // namespace vh
