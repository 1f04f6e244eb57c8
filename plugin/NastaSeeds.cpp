/*
 * Splits a comma-separated list of unsigned 32-bit decimals into seeds, all or nothing, so a
 * caller never presses part of a list.
 */
#include "plugin/NastaSeeds.h"

#include <charconv>

namespace vl
{

std::optional<std::vector<std::uint32_t>> parseNastaSeeds (std::string_view text)
{
    std::vector<std::uint32_t> seeds;
    while (! text.empty())
    {
        const auto comma = text.find (',');
        const auto part = text.substr (0, comma);
        std::uint32_t seed = 0;
        const auto [end, error] = std::from_chars (part.data(), part.data() + part.size(), seed);
        // from_chars rejects signs, spaces and values of 2^32 or more. So "17,,9", "17 ,9" and a
        // 65th seed each return nothing.
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || seeds.size() == maxNastaSeeds)
            return std::nullopt;
        seeds.push_back (seed);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix (comma + 1);
        if (text.empty())
            return std::nullopt; // a trailing comma
    }
    if (seeds.empty())
        return std::nullopt;
    return seeds;
}

} // namespace vl
