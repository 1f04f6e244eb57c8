// The fixed Swedish-to-English word list every editor text is looked up in.
#pragma once

#include <array>
#include <cstddef>

namespace sprak
{

struct Par
{
    const char* svenska;  // UTF-8
    const char* engelska; // UTF-8
};

// 152 texts of the panels, the two story paragraphs of the about card, three words of HÄMTA VALMA,
// four of files that could not be read or written, one of an export still being written, three
// parameter names, four tooltips of painted areas, three words of the standalone app and three of
// a lane's own output.
constexpr std::size_t antalPar = 175;

extern const std::array<Par, antalPar> kOrdlista;

} // namespace sprak
