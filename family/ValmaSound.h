// VALMA's last saved sound: the file the sibling leaves beside the ring for HÄMTA VALMA, and how it is written.
#pragma once

#include <filesystem>
#include <span>

namespace gv
{

// "valma-senaste.wav" in the RINGLAN folder (beside ringlan.ring): a RIFF WAV file, 16- or 24-bit
// integer or 32-bit float, mono or stereo, at any rate. VIRL reads its first 20 seconds, as much as
// the ring itself would carry. Any thread.
std::filesystem::path valmaSoundPath (const std::filesystem::path& home);

constexpr double valmaSoundSeconds = 20.0;

// The writer's side, for the sibling, tests and the demo tool: stereo 16-bit PCM, written to a
// temporary file in the same folder and renamed over the old one, so a reader never meets half a
// file. The folder is created when missing. False when nothing could be written.
bool writeValmaSound (const std::filesystem::path& file, std::span<const float> left, std::span<const float> right,
                      int sampleRate);

} // namespace gv
