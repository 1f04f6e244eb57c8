// A strict check of UTF-8 text, for saved states that arrive from anywhere.
#pragma once

#include <cstddef>

namespace vl
{

// Whether the bytes are well-formed UTF-8 (RFC 3629): each sequence's continuation bytes are
// 10xxxxxx, no sequence is longer than its code point needs, none encodes a UTF-16 surrogate half
// (U+D800..U+DFFF) or lies above U+10FFFF, and none is cut off by the end. A zero byte is U+0000.
bool isWellFormedUtf8 (const unsigned char* bytes, std::size_t count);

} // namespace vl
