// Two bounces of the same thing are the same file: offline, the plug-in's timed work (its preset's
// variant, radio chops of library files, ghost refreshes) lands at fixed audio positions.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{

using namespace virltest;

std::string withParam (const std::string& xml, const std::string& id, const std::string& value)
{
    return std::regex_replace (xml, std::regex ("<PARAM id=\"" + id + "\" value=\"[^\"]*\""),
                               "<PARAM id=\"" + id + "\" value=\"" + value + "\"");
}

std::string renderedBytes (const TempDir& dir, const std::string& name, const std::string& arguments)
{
    const auto wav = dir.file (name);
    const auto [status, output] = runCommand (render (arguments + " -o '" + wav + "'"));
    EXPECT_EQ (status, 0) << output;
    return readBytes (wav);
}

TEST (Bounce, SameArgumentsGiveTheSameFile)
{
    TempDir dir;
    const auto first = renderedBytes (dir, "a.wav", "--seconds 30 --blocks random:1..4096");
    const auto second = renderedBytes (dir, "b.wav", "--seconds 30 --blocks random:1..4096");
    ASSERT_GT (first.size(), 30u * 48000u * 6u);
    EXPECT_TRUE (first == second);
}

// A restored project with radio mode on (a new library file every four bars) and every chip lane
// on the ghost box, which refreshes from the plug-in's own output every eight seconds.
TEST (Bounce, RestoredProjectWithRadioAndGhostRendersTheSameTwice)
{
    TempDir dir;
    // The library: two files of the instrument's own sound.
    renderedBytes (dir, "library-1.wav", "--seconds 6 --tempo 100");
    renderedBytes (dir, "library-2.wav", "--seconds 6 --tempo 140 --set dna=5");

    const auto base = dir.file ("base.ttl");
    auto [status, output] = runCommand (render ("--seconds 1 --save-state '" + base + "'"));
    ASSERT_EQ (status, 0) << output;
    auto xml = stateXml (readBytes (base)).value_or ("");
    xml =
        std::regex_replace (xml, std::regex ("bibliotek=\"[^\"]*\""),
                            "bibliotek=\"" + dir.file ("library-1.wav") + "&#10;" + dir.file ("library-2.wav") + "\"");
    xml = withParam (xml, "radio", "1");
    xml = withParam (xml, "radiotakt", "0");
    xml = withParam (xml, "spokekalla", "0");
    for (int lane = 2; lane < 8; ++lane)
        if (lane % 2 == 0)
            xml = withParam (xml, "l" + std::to_string (lane) + "_lada", "6");
    const auto project = dir.file ("project.ttl");
    writeText (project, withStateXml (readBytes (base), xml).value_or (""));

    const std::string arguments = "--seconds 40 --restore-state '" + project + "'";
    const auto first = renderedBytes (dir, "first.wav", arguments);
    const auto second = renderedBytes (dir, "second.wav", arguments);
    ASSERT_GT (first.size(), 40u * 48000u * 6u);
    EXPECT_TRUE (first == second);

    // Not vacuous: the radio's chops changed what was played.
    const auto noRadio = dir.file ("no-radio.ttl");
    writeText (noRadio, withStateXml (readBytes (base), withParam (xml, "radio", "0")).value_or (""));
    const auto plain = renderedBytes (dir, "plain.wav", "--seconds 40 --restore-state '" + noRadio + "'");
    EXPECT_FALSE (first == plain);
}

} // namespace
