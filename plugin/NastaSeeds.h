// The "nasta" key a host may put in a state it restores: NÄSTA pressed once per seed, in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vl
{

// The most presses one state may ask for: the engine keeps that many behind a preset's variant.
constexpr std::size_t maxNastaSeeds = 64;

// Seeds written as decimal numbers below 2^32 joined by commas ("17,4011,9"). Nothing for an
// empty text, a damaged one or more than maxNastaSeeds: a state never presses half of a list.
std::optional<std::vector<std::uint32_t>> parseNastaSeeds (std::string_view text);

} // namespace vl
