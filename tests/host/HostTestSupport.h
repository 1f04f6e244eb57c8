// Shared helpers of the host tests: where the built bundle is, and how to read JUCE's saved state.
#pragma once

#include "host/Instance.h"
#include "host/StateText.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>

namespace virltest
{

inline const std::string pluginUri = VIRL_LV2URI;
inline const std::string lv2Dir = VIRL_LV2_DIR;
inline const std::string bundleDir = lv2Dir + "/VIRL.lv2";

/** An instance of the built bundle; null (with the reason in `error`) when it cannot start.
    Not activated when `activate` is false: a DAW restores a project's state before it activates. */
inline std::unique_ptr<vh::Instance> makeInstance (vh::World& world, std::string& error, uint32_t maxBlock = 4096,
                                                   bool activate = true)
{
    if (world.findPlugin (pluginUri) == nullptr && ! world.load (bundleDir, error))
        return nullptr;
    vh::InstanceOptions options;
    options.maxBlockLength = maxBlock;
    options.activate = activate;
    return vh::Instance::create (world, pluginUri, options, error);
}

using vh::decodeJuceBase64;
using vh::encodeJuceBase64;

/** Where the quoted state text sits in a saved Turtle state: the positions of its two quotes. */
inline std::optional<std::pair<size_t, size_t>> stateStringQuotes (const std::string& turtle)
{
    return vh::stateStringQuotes (turtle, pluginUri);
}

/** The XML document inside the plug-in's state as saved through lilv, or nullopt. */
inline std::optional<std::string> stateXml (const std::string& turtle) { return vh::stateXml (turtle, pluginUri); }

/** The Turtle state with its XML document replaced, wrapped as JUCE's binary XML again. */
inline std::optional<std::string> withStateXml (const std::string& turtle, const std::string& xml)
{
    return vh::withStateXml (turtle, pluginUri, xml);
}

/** The saved value of one parameter in the state's XML, or nullopt. */
inline std::optional<double> savedParameter (const std::string& xml, const std::string& id)
{
    std::smatch match;
    if (! std::regex_search (xml, match, std::regex ("<PARAM id=\"" + id + "\" value=\"([^\"]*)\"")))
        return std::nullopt;
    return std::stod (match[1].str());
}

// The saved roll with a variant seed and one lane changed, as if the user had pressed NÄSTA.
inline std::string withDistinctRoll (const std::string& xml)
{
    std::smatch match;
    EXPECT_TRUE (std::regex_search (xml, match, std::regex ("rulle=\"([^\"]*)\"")));
    auto roll = decodeJuceBase64 (match[1].str()).value_or ("");
    EXPECT_EQ (roll.size(), 2248u);
    const std::string seedAll = "\x78\x56\x34\x12";
    roll.replace (2240, 4, seedAll);
    roll[280 * 3 + 264] = '\x2a';                                             // TICK's lane seed
    roll[280 * 2 + 8 + 8 * 5] = roll[280 * 2 + 8 + 8 * 5] != 0 ? '\0' : '\1'; // KLICK's step 5 on or off
    return match.prefix().str() + "rulle=\"" + encodeJuceBase64 (roll) + "\"" + match.suffix().str();
}

/** The saved roll ("rulle") in a state's XML, or "none". */
inline std::string rulleOf (const std::string& xml)
{
    std::smatch match;
    return std::regex_search (xml, match, std::regex ("rulle=\"([^\"]*)\"")) ? match[1].str() : "none";
}

/** Runs a shell command and returns its exit status and everything it printed. */
inline std::pair<int, std::string> runCommand (const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen ((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return { -1, output };
    char buffer[4096];
    while (const auto n = std::fread (buffer, 1, sizeof buffer, pipe))
        output.append (buffer, n);
    const int status = ::pclose (pipe);
    return { WIFEXITED (status) ? WEXITSTATUS (status) : -1, output };
}

/** A temporary folder removed with everything in it when the test ends. */
class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/virl-render-test-XXXXXX";
        path = ::mkdtemp (pattern) != nullptr ? pattern : "/tmp";
    }
    ~TempDir() { runCommand ("rm -rf '" + path + "'"); }
    std::string file (const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline void writeText (const std::string& path, const std::string& text) { std::ofstream (path) << text; }

inline std::string readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

/** The render tool's command line for the built bundle, quiet, with further arguments. */
inline std::string render (const std::string& arguments)
{
#if defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer's tracer crashes at exit in a render tool started from this process (it reads
    // a dynamic TLS range of 0x7f0..0x68000018f2 and faults), the same command from a shell
    // exits cleanly. Memory errors are still caught in the child; leaks by the in-process tests.
    const std::string environment = "ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" ";
#else
    const std::string environment;
#endif
    return environment + "'" + std::string (VIRL_RENDER_TOOL) + "' --bundle '" + bundleDir + "' --quiet " + arguments;
}

} // namespace virltest
