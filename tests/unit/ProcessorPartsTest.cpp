// The processor's shared parts on their own, without a processor or a message loop: the file
// library, the custom groove's hand-over and the guarded recorder copy.
#include "plugin/CustomGroove.h"
#include "plugin/FileLibrary.h"
#include "plugin/GuardedRecorder.h"

#include <gtest/gtest.h>

namespace
{

TEST (FileLibrary, KeepsOrderSkipsDuplicatesAndPicksSafely)
{
    vl::FileLibrary library;
    EXPECT_FALSE (library.pick ([] (int) { return 0; }).has_value()) << "nothing to pick";
    EXPECT_EQ (library.add ({ "/a.wav", "/b.wav", "/a.wav" }).joinIntoString (","), "/a.wav,/b.wav");
    EXPECT_EQ (library.add ({ "/b.wav", "/c.wav" }).joinIntoString (","), "/c.wav") << "only what is new";
    EXPECT_EQ (library.entries().joinIntoString (","), "/a.wav,/b.wav,/c.wav");
    EXPECT_EQ (library.pick ([] (int size) { return size + 5; })->getFullPathName(), "/c.wav") << "held in range";
    EXPECT_EQ (library.pick ([] (int) { return -1; })->getFullPathName(), "/a.wav");

    library.replace ({ "/x.wav", "", "/y.wav" });
    EXPECT_EQ (library.entries().joinIntoString (","), "/x.wav,/y.wav");
    library.clear();
    EXPECT_TRUE (library.isEmpty());
}

TEST (CustomGroove, TakesHandsOverAndForgets)
{
    vl::Engine engine;
    vl::CustomGroove groove (engine);
    vl::CustomGroove::Groove values {};
    values[5] = 0.25f;
    groove.take (values);
    EXPECT_EQ (engine.liveCustomGroove()[5], 0.25f);
    ASSERT_TRUE (groove.held().has_value());

    groove.take (std::nullopt);
    EXPECT_FALSE (groove.held().has_value());
    EXPECT_EQ (engine.liveCustomGroove()[5], 0.0f) << "a project without a groove plays none";
}

TEST (GuardedRecorder, CopiesTheNewestSecondsOnly)
{
    gv::GuldRecorder recorder;
    vl::GuardedRecorder guarded (recorder);
    std::vector<float> left, right;
    double rate = 0.0;
    EXPECT_FALSE (guarded.copyNewest (30.0, left, right, rate)) << "not sized yet";

    guarded.resizeWith ([&] { recorder.prepare (1, 1024.0, 0); });
    for (int i = 0; i < 5000; ++i)
        recorder.write (i < 3000 ? 0.0f : 0.5f, -0.5f);
    ASSERT_TRUE (guarded.copyNewest (1.0, left, right, rate));
    EXPECT_EQ (rate, 1024.0);
    ASSERT_EQ (left.size(), 1024u);
    EXPECT_NEAR (left.front(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (right.back(), -0.5f, 1.0e-4f);
}

} // namespace
