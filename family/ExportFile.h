// An export on disk: whether it landed whole, and the name it takes beside the exports before it.
#pragma once

#include <cstdint>
#include <string>

namespace gv
{

// Whether the file is a WAV whose header declares exactly dataBytes of audio and whose length is
// what the header declares. A full disk shortens the data while the header, written last at the
// start of the file, still claims all of it.
bool wavIsWhole (const std::string& path, std::uint64_t dataBytes);

// Whether the file is a Standard MIDI File that its header and its tracks fill exactly, with as
// many tracks as the header counts.
bool midiIsWhole (const std::string& path);

// Moves the finished file `written` to folder/stem + extension or, when that name is taken, to
// "stem (2)", "stem (3)" … + extension. Never replaces a file, even one another instance writes
// at the same moment. The path it took, or "" when it could take none.
std::string moveToFreshName (const std::string& written, const std::string& folder, const std::string& stem,
                             const std::string& extension);

} // namespace gv
