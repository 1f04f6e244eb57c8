// The fixture of the Ardour tests: a private Ardour home per test, the built VST3 scanned where a
// test needs it, and runs of session.lua that fail the test with Ardour's output when they fail.
#pragma once

#include "ArdourSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace virltest
{

class ArdourFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = ardourMissing())
            GTEST_SKIP() << *why;
        home = std::make_unique<ArdourHome>();
    }

    void needVst3()
    {
        std::string error;
        ASSERT_TRUE (home->installVst3 (error)) << error;
    }

    std::string sessionDir (const std::string& name) const { return home->dir.file (name); }

    ArdourRun run (const std::string& session, const std::string& format, const std::string& steps,
                   const std::string& exportPath = {}, double exportSeconds = 8.0)
    {
        auto result = runArdour (*home, sessionDir (session), format, steps, exportPath, exportSeconds);
        if (result.attempts > 1)
            std::printf ("virl: Ardour died in its export teardown, ran %s %d times\n", steps.c_str(),
                         result.attempts);
        EXPECT_TRUE (result.done()) << steps << " with " << format << " ended with status " << result.status << ":\n"
                                    << result.output;
        return result;
    }

    std::unique_ptr<ArdourHome> home;
};

/** A test run once with VIRL as LV2 and once as VST3 (the parameter). */
class ArdourFormat : public ArdourFixture, public testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        ArdourFixture::SetUp();
        if (! IsSkipped() && GetParam() == "VST3")
            needVst3();
    }
};

inline const auto formatName = [] (const testing::TestParamInfo<std::string>& info) { return info.param; };

} // namespace virltest
