// Set bits counted without a library call: baseline x86-64 has no POPCNT instruction, so
// std::popcount becomes a call into libgcc, which cost more than the pattern census around it.
#pragma once

#include <cstdint>

namespace vl
{

constexpr int bitCount (std::uint32_t x) noexcept
{
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0fu;
    return static_cast<int> ((x * 0x01010101u) >> 24);
}

} // namespace vl
