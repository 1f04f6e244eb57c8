// The render tool's small parsers: numbers, times, lists, block sizes and hex bytes.
#include "render/Numbers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace vr
{

bool fail (const std::string& message)
{
    std::fprintf (stderr, "virl-render: %s\n", message.c_str());
    return false;
}

bool parseNumber (const std::string& text, double& value)
{
    // This check is needed because strtod on an empty string stops at its start, which is also its
    // end, and would pass the test below.
    if (text.empty())
        return false;
    char* end = nullptr;
    // value is written even when the text is refused. The whole text must be consumed and the
    // result finite, so "inf", "nan" and "1.5x" all fail.
    value = std::strtod (text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite (value);
}

bool parseInt (const std::string& text, int64_t& value, int64_t lo, int64_t hi)
{
    double d = 0.0;
    // The text is read as a double, so "1e3" gives 1000 and "2.0" gives 2, while "2.5" fails. lo
    // and hi are both inclusive.
    if (! parseNumber (text, d) || d != std::floor (d) || d < (double) lo || d > (double) hi)
        return false;
    value = (int64_t) d;
    return true;
}

bool parseTime (const std::string& text, double rate, int64_t& frames)
{
    // A trailing 'f' means whole frames, from 0 to 2^40. "f" alone fails on its empty number.
    if (! text.empty() && text.back() == 'f')
        return parseInt (text.substr (0, text.size() - 1), frames, 0, INT64_C (1) << 40);
    double seconds = 0.0;
    const auto number = ! text.empty() && text.back() == 's' ? text.substr (0, text.size() - 1) : text;
    if (! parseNumber (number, seconds) || seconds < 0.0 || seconds > 1.0e7)
        return false;
    // Seconds round to the nearest frame: 1.5 s at 48000 Hz gives 72000.
    frames = (int64_t) std::llround (seconds * rate);
    return true;
}

std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in (text);
    while (std::getline (in, part, separator))
        parts.push_back (part);
    // getline drops a trailing empty field, so it is put back here. "a," gives "a" and "", "a,,b"
    // gives three parts, and an empty text gives none.
    if (! text.empty() && text.back() == separator)
        parts.push_back ({});
    return parts;
}

bool parseBlocks (const std::string& text, vh::BlockSizes& blocks)
{
    constexpr int64_t longest = 1 << 16;
    // rfind at position 0 only matches at the start, so this is a prefix test for "random:".
    if (text.rfind ("random:", 0) == 0)
    {
        const auto range = text.substr (7);
        const auto dots = range.find ("..");
        int64_t lo = 0, hi = 0;
        // The minimum may be 0, but the maximum must be at least 1 and not below the minimum. Both
        // are at most 65536.
        if (dots == std::string::npos || ! parseInt (range.substr (0, dots), lo, 0, longest)
            || ! parseInt (range.substr (dots + 2), hi, 1, longest) || lo > hi)
            return false;
        blocks.mode = vh::BlockSizes::Mode::random;
        blocks.minimum = (uint32_t) lo;
        blocks.maximum = (uint32_t) hi;
        return true;
    }
    // blocks is changed before the list is checked, so on false it can be left in list mode
    // holding a partial list.
    blocks.mode = vh::BlockSizes::Mode::list;
    blocks.list.clear();
    for (const auto& part : split (text, ','))
    {
        int64_t n = 0;
        if (! parseInt (part, n, 0, longest))
            return false;
        blocks.list.push_back ((uint32_t) n);
    }
    // Sizes of 0 are allowed in the list, but at least one must be above 0; a list of only zeros
    // is refused.
    return std::any_of (blocks.list.begin(), blocks.list.end(), [] (uint32_t n) { return n > 0; });
}

bool parseHex (const std::string& text, std::vector<uint8_t>& bytes)
{
    // The text must be whole pairs of hex digits, so an odd length, a "0x" prefix or a space
    // fails. Bytes are appended to whatever the vector already holds.
    if (text.empty() || text.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 2)
    {
        const auto pair = text.substr (i, 2);
        if (! std::isxdigit ((unsigned char) pair[0]) || ! std::isxdigit ((unsigned char) pair[1]))
            return false;
        bytes.push_back ((uint8_t) std::strtoul (pair.c_str(), nullptr, 16));
    }
    return true;
}

} // namespace vr
