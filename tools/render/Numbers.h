// The render tool's small parsers: numbers, times, lists, block sizes and hex bytes.
#pragma once

#include "host/Render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vr
{

/** Prints "virl-render: message" on standard error; false, so a caller can return it. */
bool fail (const std::string& message);

bool parseNumber (const std::string& text, double& value);
bool parseInt (const std::string& text, int64_t& value, int64_t lo, int64_t hi);
/** "1.5", "1.5s" (seconds) or "72000f" (frames), to frames; negative times are refused. */
bool parseTime (const std::string& text, double rate, int64_t& frames);
std::vector<std::string> split (const std::string& text, char separator);
/** "random:A..B" or a list "N,N,...", not all of them 0. */
bool parseBlocks (const std::string& text, vh::BlockSizes& blocks);
bool parseHex (const std::string& text, std::vector<uint8_t>& bytes);

} // namespace vr
