// The virl-render command line: bad input ends in a message and a non-zero status, good input in a WAV.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace
{

using namespace virltest;

// Reads an unsigned little-endian integer of `size` bytes starting at `at`, going from the highest
// byte down so that bytes[at] ends up least significant. For example, bytes 80 BB 00 00 give
// 0xBB80 = 48000. It does no bounds check, so the caller must already know that at + size fits in
// the string.
uint32_t word (const std::string& bytes, size_t at, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | (uint8_t) bytes[at + (size_t) i];
    return v;
}

// One command line the tool must refuse. The cases use status 2 for a malformed or missing option
// and 1 for input that parses but cannot be carried out. `says` only has to appear somewhere in
// the combined output.
struct BadInput
{
    const char* name;
    std::string arguments; // "%d" is replaced by the test's temporary folder
    int status;
    // This is pasted directly in front of the render command, so it must end with its own
    // separator, such as "; ".
    std::string shell = {}; // run before the tool in the same shell, e.g. a limit on file sizes
    std::string says = "virl-render: ";
};

/** The names in a folder, hidden ones included. */
std::vector<std::string> filesIn (const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator (folder))
        names.push_back (entry.path().filename().string());
    // Sorted so the comparison with a fixed list does not depend on the order the directory is
    // read in.
    std::sort (names.begin(), names.end());
    return names;
}

class RenderToolRefuses : public ::testing::TestWithParam<BadInput>
{
};

// Two files are written first so that cases can point at a real but unusable state file. The last
// check then proves that nothing else was created, not even a partial WAV, stems folder or MIDI
// file.
TEST_P (RenderToolRefuses, WithAMessageAndNoCrash)
{
    TempDir dir;
    writeText (dir.file ("garbage.ttl"), "this is { not a state");
    writeText (dir.file ("other.ttl"),
               "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
               "<urn:s> a pset:Preset ; lv2:appliesTo <urn:another:plugin> .\n");
    auto arguments = GetParam().arguments;
    // Replaces every "%d" with the folder path, so "--stems %d/stems" becomes "<folder>/stems".
    for (auto at = arguments.find ("%d"); at != std::string::npos; at = arguments.find ("%d", at))
        arguments.replace (at, 2, dir.path);

    // "--frames 256" keeps any case that gets past parsing short. The shell prefix runs in the
    // same shell, so a ulimit set there applies to the tool.
    const auto [status, output] = runCommand (GetParam().shell + render ("--frames 256 " + arguments));
    EXPECT_EQ (status, GetParam().status) << output;
    EXPECT_NE (output.find (GetParam().says), std::string::npos) << output;
    EXPECT_EQ (filesIn (dir.path), (std::vector<std::string> { "garbage.ttl", "other.ttl" }))
        << "a failed render leaves no file behind, whole or half-written";
}

// Each case's name becomes its gtest name, so names must be unique identifiers. In FullDisk,
// ulimit -f counts 512-byte blocks (64 gives 32 KiB). Ignoring XFSZ keeps the signal from killing
// the tool, so the write returns an error the tool has to report.
INSTANTIATE_TEST_SUITE_P (
    BadInputs, RenderToolRefuses,
    ::testing::Values (
        BadInput { "UnknownOption", "--bogus", 2 }, BadInput { "MissingValue", "--tempo", 2 },
        BadInput { "ZeroBlock", "--block 0", 2 }, BadInput { "EmptyRandomRange", "--blocks random:5..2", 2 },
        BadInput { "OnlyZeroBlocks", "--blocks 0,0", 2 }, BadInput { "BadRate", "--rate 0", 2 },
        BadInput { "BadMeter", "--meter 4", 2 }, BadInput { "MissingPlugin", "--plugin urn:no:such:plugin", 1 },
        BadInput { "MissingBundle", "--bundle /no/such/bundle.lv2", 1 },
        BadInput { "UnknownParameter", "--set nosuch=1", 1 }, BadInput { "TooManyNext", "--next 65", 2 },
        BadInput { "ParameterWithoutNumber", "--set svang=loud", 1 },
        BadInput { "NoteOutOfRange", "--note 0:128:100:0.1", 1 }, BadInput { "NegativeTime", "--stop -1", 1 },
        BadInput { "BadJump", "--jump 1:x", 1 }, BadInput { "BadHexMidi", "--midi 0:9", 1 },
        BadInput { "MissingStateFile", "--restore-state %d/none.ttl", 1 },
        BadInput { "GarbageStateFile", "--restore-state %d/garbage.ttl", 1 },
        BadInput { "OtherPluginsState", "--restore-state %d/other.ttl", 1 },
        BadInput { "UnwritableWav", "-o /no/such/folder/out.wav", 1 },
        BadInput { "UnwritableState", "-o %d/out.wav --save-state /no/such/folder/state.ttl", 1 },
        BadInput { "UnknownPreset", "--preset 'Fuktig Vind' -o %d/out.wav", 1, "",
                   "the closest are 1 SNETT/Fuktig Källare" },
        BadInput { "PresetNumberPastTheList", "--preset 65", 1 }, BadInput { "PresetNumberZero", "--preset 0", 1 },
        BadInput { "StemsIntoAFile", "--stems %d/garbage.ttl", 1 },
        BadInput { "StemsUnderAMissingFolder", "-o %d/out.wav --stems /no/such/folder/stems", 1 },
        BadInput { "UnwritableMidi", "-o %d/out.wav --midi /no/such/folder/groove.mid", 1 },
        BadInput { "MidiWithoutAValue", "--midi", 2 },
        // A full disk: files may grow to 32 KiB, and the write that passes it fails (EFBIG).
        BadInput { "FullDisk", "--frames 96000 -o %d/out.wav --stems %d/stems --midi %d/groove.mid", 1,
                   "trap '' XFSZ; ulimit -f 64; " }),
    [] (const auto& info) { return std::string (info.param.name); });

// 12345 frames is not a multiple of any block size, and random:0..700 can produce empty blocks.
// The file's length is still checked to the exact frame.
TEST (RenderTool, WritesA24BitStereoWavOfTheAskedLengthAndAStateItCanRestore)
{
    TempDir dir;
    const auto wav = dir.file ("out.wav"), state = dir.file ("state.ttl");
    const auto [status, output] = runCommand (render ("--frames 12345 --blocks random:0..700 --seed 3 --transport jalv "
                                                      "--note 0.01:60:100:0.05 --sysex 0.02:3000 --set svang=1.1@0.1 "
                                                      "--stop 0.15 --jump 0.2:8 --play 0.2 -o '"
                                                      + wav + "' --save-state '" + state + "'"));
    ASSERT_EQ (status, 0) << output;

    const auto bytes = readBytes (wav);
    ASSERT_GE (bytes.size(), 44u);
    EXPECT_EQ (bytes.substr (0, 4), "RIFF");
    EXPECT_EQ (bytes.substr (8, 8), "WAVEfmt ");
    // The offsets are those of the 44-byte canonical header with the data chunk directly after
    // fmt: channels at 22, rate at 24, bits per sample at 34, data size at 40.
    EXPECT_EQ (word (bytes, 22, 2), 2u);     // channels
    EXPECT_EQ (word (bytes, 24, 4), 48000u); // sample rate
    EXPECT_EQ (word (bytes, 34, 2), 24u);    // bits
    // Two channels of 3 bytes each make 6 bytes per frame, so 12345 × 6 = 74070 bytes of data.
    EXPECT_EQ (word (bytes, 40, 4), 12345u * 6u);
    // The RIFF size counts everything after its own 8-byte chunk header.
    EXPECT_EQ (word (bytes, 4, 4), (uint32_t) bytes.size() - 8u);

    const auto xml = stateXml (readBytes (state));
    ASSERT_TRUE (xml.has_value());
    // The value set at 0.1 s must be the one that is saved.
    EXPECT_NEAR (savedParameter (*xml, "svang").value_or (-1.0), 1.1, 1.0e-4);

    // A second process restores the saved file and saves again, so the parameter must survive a
    // full round trip through the tool.
    const auto again = dir.file ("again.ttl");
    const auto [restored, restoreOutput] = runCommand (
        render ("--frames 512 --restore-state '" + state + "' --restore-delay-ms 50 --save-state '" + again + "'"));
    ASSERT_EQ (restored, 0) << restoreOutput;
    EXPECT_NEAR (savedParameter (stateXml (readBytes (again)).value_or (""), "svang").value_or (-1.0), 1.1, 1.0e-4);
}

// The figures the side-by-side benchmark reads: present, numbers, and consistent with each other.
TEST (RenderTool, ReportsTheCpuTimeInsideRunAndTheMemoryItWasAskedFor)
{
    const auto [status, output] = runCommand (render ("--seconds 2 --block 256 --cpu-time --memory"));
    ASSERT_EQ (status, 0) << output;
    const auto figure = [&output] (const std::string& name) {
        std::smatch match;
        const std::regex line ("(^|\n)" + name + " ([0-9.]+)\n");
        // Each figure must sit on a line of its own. A missing figure gives -1, which fails the
        // checks below instead of throwing.
        return std::regex_search (output, match, line) ? std::stod (match[2]) : -1.0;
    };
    const double total = figure ("run-cpu-seconds"), worst = figure ("run-cpu-worst-ms");
    EXPECT_GT (total, 0.0) << output;
    EXPECT_LT (total, 2.0) << output; // far faster than real time, and no wall time counted
    EXPECT_GT (worst, 0.0) << output;
    // The worst single run() call, in milliseconds, cannot exceed the total run() time in seconds
    // times 1000.
    EXPECT_LE (worst, 1000.0 * total) << output;
    EXPECT_GT (figure ("rss-after-load-mib"), 1.0) << output;
    EXPECT_GE (figure ("rss-end-mib"), 1.0) << output;
}

} // namespace
