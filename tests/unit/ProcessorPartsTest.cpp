// The processor's shared parts on their own, without a processor or a message loop: the file
// library, the custom groove's hand-over and the guarded recorder's reads.
#include "TestSupport.h"

#include "plugin/CustomGroove.h"
#include "plugin/FileLibrary.h"
#include "plugin/RecordedStretch.h"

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

// Every frame a different value, so a stretch read from the wrong place or in the wrong order
// cannot pass for the right one.
float frameValue (std::uint64_t f) { return (float) ((f * 37) % 1000) / 1000.0f - 0.5f; }

// The newest seconds, frame for frame as they were recorded, also where they cross from one
// segment of the recording into the next, and read in runs that start anywhere.
TEST (RecordedStretch, ReadsTheNewestSecondsOnly)
{
    gv::GuldRecorder recorder;
    EXPECT_EQ (vl::RecordedStretch (recorder, 30.0).frames(), 0) << "nothing recorded yet";

    recorder.prepare (1, 8192.0, 0);
    virltest::supplyRecorder (recorder);
    const auto capacity = recorder.capacity();
    ASSERT_EQ (capacity, 491520u);

    struct Case
    {
        const char* what;
        std::uint64_t written;
        double seconds;
        std::uint64_t first; // the oldest frame expected
    };
    const Case cases[] = {
        { "the last second", 20000, 1.0, 20000 - 8192 },
        { "less recorded than asked for", 20000, 30.0, 0 },
        { "a stretch across a segment's end", gv::segmentFrames + 10000, 30.0, gv::segmentFrames + 10000 - 245760 },
        { "more asked for than the ring holds", capacity + 10000, 100.0, 10000 },
    };
    std::uint64_t written = 0;
    for (const auto& c : cases)
    {
        for (; written < c.written; ++written)
            recorder.write (frameValue (written), -0.5f * frameValue (written));
        const vl::RecordedStretch newest (recorder, c.seconds);
        EXPECT_EQ (newest.sampleRate(), 8192.0) << c.what;
        std::vector<float> left ((size_t) newest.frames()), right ((size_t) newest.frames());
        for (int first = 0; first < newest.frames(); first += 1000)
        {
            const int n = std::min (1000, newest.frames() - first);
            newest.read (first, n, left.data() + first, right.data() + first);
        }
        ASSERT_EQ (left.size(), c.written - c.first) << c.what;
        for (std::size_t k = 0; k < left.size(); ++k)
        {
            ASSERT_NEAR (left[k], frameValue (c.first + k), 1.0e-4f) << c.what << ", frame " << k;
            ASSERT_NEAR (right[k], -0.5f * frameValue (c.first + k), 1.0e-4f) << c.what << ", frame " << k;
        }
    }
}

} // namespace
