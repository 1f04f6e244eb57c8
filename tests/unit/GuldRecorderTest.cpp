// The GULD recorder: ring sizing, sample conversion, peak overview, hit log and the write rule.
#include "TestSupport.h"

#include "family/GuldRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <vector>
#include <algorithm>

namespace
{

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST (GuldRecorderSizing, FramesAreWholeMinutesRoundedDownToPeakBlocks)
{
    struct Case
    {
        int minutes;
        double rate;
        std::uint64_t frames;
    };
    constexpr Case cases[] = {
        { 5, 48000.0, 14'399'488 },  // 14,400,000 is not a multiple of 1024
        { 10, 48000.0, 28'800'000 }, // this one is
        { 20, 48000.0, 57'600'000 },
        { 5, 44100.0, 13'229'056 },
        { 2, 48000.0, 5'760'000 }, // the fallback length
        { 0, 48000.0, 2'879'488 }, // at least one minute
        { -3, 48000.0, 2'879'488 },
        { 1, 10.0, 0 }, // less than one peak block
        { 5, 0.0, 0 },
        { 5, -48000.0, 0 },
        { 5, std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (gv::GuldRecorder::framesFor (c.minutes, c.rate), c.frames) << c.minutes << " min at " << c.rate;
}

// prepare only sizes the recorder; supplyRecorder then brings the memory it writes into. The hit
// log has a fixed 65,536 entries whatever the length, and unwritten entries hold length 1 and
// velocity 0.
TEST (GuldRecorderSizing, FiveMinutesAt48kSizesEveryArray)
{
    auto recorder = std::make_unique<gv::GuldRecorder>();
    recorder->prepare (5, 48000.0, 0);
    virltest::supplyRecorder (*recorder);

    EXPECT_EQ (recorder->capacity(), 14'399'488u);
    // 55 segments of 1 MiB hold 14,399,488 frames, and one more is the one being written.
    EXPECT_EQ (recorder->memoryHeld(), std::size_t { 56 } << 20);
    ASSERT_EQ (recorder->events().size(), 65536u);
    EXPECT_EQ (recorder->events()[65535].length, 1);
    EXPECT_EQ (recorder->events()[65535].velocity, 0);
    EXPECT_EQ (recorder->writePos(), 0u);
    EXPECT_EQ (recorder->eventCount(), 0u);
    EXPECT_EQ (recorder->sampleRate(), 48000.0);
}

// A sample as stored, read back through the recorder; −99999 when the frame is not held.
constexpr int notHeld = -99999;

// Reads one frame back as a float and scales it by 32767 to recover the stored 16-bit value. A
// failed readFrames means the frame is outside the held window, and that returns notHeld instead.
int storedLeft (const gv::GuldRecorder& recorder, std::uint64_t frame)
{
    float l = 0.0f, r = 0.0f;
    return recorder.readFrames (frame, 1, &l, &r) ? (int) std::lround (l * 32767.0f) : notHeld;
}

int storedRight (const gv::GuldRecorder& recorder, std::uint64_t frame)
{
    float l = 0.0f, r = 0.0f;
    return recorder.readFrames (frame, 1, &l, &r) ? (int) std::lround (r * 32767.0f) : notHeld;
}

// The return value of readPeaks is ignored, so a block that is not held reads as the 0 the byte
// started at.
int peakOf (const gv::GuldRecorder& recorder, std::uint64_t block)
{
    std::uint8_t b = 0;
    recorder.readPeaks (block, 1, &b);
    return b;
}

// 1024 Hz for one minute: a 60-block window that tests can fill quickly.
class SmallRecorder : public ::testing::Test
{
protected:
    // One minute at 1024 Hz is 60 × 1024 frames, already a whole number of peak blocks, so
    // framesFor rounds nothing away.
    static constexpr std::uint64_t capacity = 61'440;

    // The ASSERT stops each test here if the ring did not come out at exactly 60 blocks, since
    // every position below is reckoned from that size.
    void SetUp() override
    {
        recorder.prepare (1, 1024.0, 0);
        virltest::supplyRecorder (recorder);
        ASSERT_EQ (recorder.capacity(), capacity);
    }

    // Each frame goes through write, so this bypasses the stopped-and-silent rule that record
    // applies.
    void writeFrames (std::uint64_t count, float left, float right)
    {
        for (std::uint64_t f = 0; f < count; ++f)
            recorder.write (left, right);
    }

    // Both helpers return notHeld for frames outside the window, so tests can check that old
    // frames were dropped.
    int leftAt (std::uint64_t frame) const { return storedLeft (recorder, frame); }
    int rightAt (std::uint64_t frame) const { return storedRight (recorder, frame); }

    gv::GuldRecorder recorder;
};

// Each case is written as x on the left and −x on the right, so one write checks both signs of the
// conversion.
TEST_F (SmallRecorder, ConvertsSamplesSymmetricallyAndClampsAtFullScale)
{
    struct Case
    {
        float x;
        std::int16_t stored;
    };
    const Case cases[] = {
        { 1.0f, 32767 },
        { -1.0f, -32767 },
        { 1.5f, 32767 },
        { -7.0f, -32767 },
        { 0.5f, 16384 }, // 16383.5 rounds to the nearest integer away from zero
        { -0.5f, -16384 },
        { 0.0f, 0 },
        { 1.0e-6f, 0 },
        { nan, 0 },
        { std::numeric_limits<float>::infinity(), 32767 },
        { -std::numeric_limits<float>::infinity(), -32767 },
    };
    for (const auto& c : cases)
    {
        // The position is taken before the write, so it names the very frame this case stores.
        const auto frame = recorder.writePos();
        recorder.write (c.x, -c.x);
        EXPECT_EQ (leftAt (frame), c.stored) << "x = " << c.x;
        EXPECT_EQ (rightAt (frame), std::isnan (c.x) ? 0 : -c.stored) << "x = " << -c.x;
    }
}

TEST_F (SmallRecorder, WritesOnePeakBytePerFullBlock)
{
    // These 1023 frames leave block 0 one frame short of full. The peak is the largest absolute
    // sample of either channel times 255, truncated: here max(0.5, 0.25) × 255 = 127.5, which
    // stores 127.
    writeFrames (1023, 0.5f, -0.25f);
    EXPECT_EQ (peakOf (recorder, 0), 0) << "the block is not full yet";

    // The 1024th frame completes block 0, and only then is its peak byte written.
    recorder.write (0.0f, 0.0f);
    EXPECT_EQ (peakOf (recorder, 0), 127) << "a peak of 0.5 stores 127";

    // The running peak starts over with each block; a peak past full scale stores 255.
    writeFrames (1024, 0.25f, 0.0f);
    // 0.25 × 255 = 63.75 truncates to 63; the 0.5 from block 0 does not linger.
    EXPECT_EQ (peakOf (recorder, 1), 63);
    writeFrames (1023, 0.0f, 0.0f);
    // The loudest frame is the last one of the block and is on the right channel, and it still
    // sets the peak.
    recorder.write (0.0f, -3.0f);
    EXPECT_EQ (peakOf (recorder, 2), 255);
    // The right channel gives 0.125 × 255 = 31.875, which stores 31. The NaN on the left neither
    // raises the peak nor spoils it.
    writeFrames (1024, nan, 0.125f);
    EXPECT_EQ (peakOf (recorder, 3), 31) << "NaN frames leave the peak alone";
}

TEST_F (SmallRecorder, KeepsTheLatestCapacityFramesAcrossSegments)
{
    // Frame value = its block number / 1000, so every block's content and peak is recognisable;
    // three segments' worth, so the oldest memory has been written afresh twice.
    const auto written = 3 * gv::segmentFrames + 2048 + 5;
    // The value rises every 1024 frames and stays below 1.0 through the % 1000, so no sample is
    // clamped and no two nearby blocks look alike.
    for (std::uint64_t f = 0; f < written; ++f)
        recorder.write (static_cast<float> ((f / 1024) % 1000) / 1000.0f, 0.0f);

    EXPECT_EQ (recorder.writePos(), written);
    const auto window = recorder.window();
    // The window always spans the newest capacity frames, ending one past the last written frame.
    EXPECT_EQ (window.begin, written - capacity);
    EXPECT_EQ (window.end, written);

    // Recomputes the expected value the same way the loop above wrote it, so a mismatch means a
    // frame came from the wrong place.
    const auto valueOf = [] (std::uint64_t f) {
        return (int) std::lround (32767.0f * static_cast<float> ((f / 1024) % 1000) / 1000.0f);
    };
    for (const auto f : { window.begin, window.begin + 4096, written - 1 })
        EXPECT_EQ (leftAt (f), valueOf (f)) << "frame " << f;
    EXPECT_EQ (leftAt (written), notHeld) << "not written yet";
    EXPECT_EQ (leftAt (gv::segmentFrames), notHeld) << "its memory holds newer frames now";
    // The newest full block is the one just before written / 1024. The 5 leftover frames start a
    // block whose peak is not stored yet.
    const auto newestBlock = written / 1024 - 1;
    EXPECT_EQ (peakOf (recorder, newestBlock), (int) ((float) (newestBlock % 1000) / 1000.0f * 255.0f));
    // If block 5 were still held it would read (5 / 1000) × 255 = 1.275, which stores 1, so
    // reading 0 shows it has dropped out of the window.
    EXPECT_EQ (peakOf (recorder, 5), 0) << "long overwritten";
}

TEST_F (SmallRecorder, RecordsWhileStoppedOnlyWhenNotSilent)
{
    struct Case
    {
        bool playing;
        float left, right;
        bool kept;
    };
    // Stored as 16 bits, 4e-6 and 6e-6 both round to 0 (about 0.13 and 0.20), so the keep-or-drop
    // choice is made on the float input, with its threshold lying between them.
    const Case cases[] = {
        { true, 0.0f, 0.0f, true },                                              // silence is part of a playing take
        { false, 0.0f, 0.0f, false },                                            // a stopped, silent host fills nothing
        { false, 4.0e-6f, -4.0e-6f, false }, { false, 6.0e-6f, -6.0e-6f, true }, // a ringing tail or record noise
        { false, 0.0f, 0.5f, true },         { false, nan, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        const auto before = recorder.writePos();
        // record keeps a frame only while playing or when a channel is audible. A frame it drops
        // leaves the write position where it was.
        recorder.record (c.left, c.right, c.playing);
        EXPECT_EQ (recorder.writePos() - before, c.kept ? 1u : 0u)
            << "playing " << c.playing << ", " << c.left << " / " << c.right;
    }
}

TEST_F (SmallRecorder, HitsCarryTheWritePositionAndWrapAfter65536)
{
    writeFrames (300, 0.1f, 0.1f);
    // A hit is stamped with the current write position, here 300, the next frame to be written.
    recorder.addEvent (3, 60, 100, 4);
    const auto& first = recorder.events()[0];
    EXPECT_EQ (first.position, 300u);
    EXPECT_EQ (first.lane, 3);
    EXPECT_EQ (first.note, 60);
    EXPECT_EQ (first.velocity, 100);
    EXPECT_EQ (first.length, 4);
    EXPECT_EQ (recorder.events()[1].length, 1) << "unwritten entries keep their defaults";

    // Together with the first hit, these k from 1 to 65535 fill all 65,536 entries. Every field
    // stays inside its range, so no clamping happens.
    for (int k = 1; k < 65536; ++k)
        recorder.addEvent (k % 8, k % 128, 1 + k % 127, 1 + k % 64);
    EXPECT_EQ (recorder.events()[0].lane, 3) << "65536 hits fit";

    // One more frame moves the write position to 301, which tells the new hit apart from the old
    // ones.
    recorder.write (0.0f, 0.0f);
    recorder.addEvent (7, 36, 127, 64);
    // eventCount keeps counting past the ring's size. Hit number 65,536 counted from 0 lands in
    // entry 65536 % 65536 = 0.
    EXPECT_EQ (recorder.eventCount(), 65537u);
    EXPECT_EQ (recorder.events()[0].lane, 7) << "the 65537th hit replaces the first";
    EXPECT_EQ (recorder.events()[0].note, 36);
    EXPECT_EQ (recorder.events()[0].position, 301u);
    // Entry 1 still holds the hit from k = 1, whose lane is 1 % 8 = 1.
    EXPECT_EQ (recorder.events()[1].lane, 1);
}

TEST_F (SmallRecorder, OutOfRangeHitFieldsAreClampedNotWrapped)
{
    // Each value is clamped to its range, not wrapped: lane 9 becomes 7, note 300 becomes 127,
    // velocity 0 becomes 1 and length 200 becomes 64.
    recorder.addEvent (9, 300, 0, 200);
    const auto& e = recorder.events()[0];
    EXPECT_EQ (e.lane, 7);
    EXPECT_EQ (e.note, 127);
    EXPECT_EQ (e.velocity, 1);
    EXPECT_EQ (e.length, 64);
}

TEST_F (SmallRecorder, ANewLengthKeepsTheTakeAndANewRateStartsAfresh)
{
    writeFrames (2048, 0.5f, 0.5f);
    recorder.addEvent (1, 40, 90, 2);

    // The same length at the same rate changes nothing, so the frames and the hit both stay.
    recorder.prepare (1, 1024.0, 0);
    EXPECT_EQ (recorder.writePos(), 2048u);
    EXPECT_EQ (recorder.eventCount(), 1u);

    // Doubling the length to 122,880 frames grows the ring in place. Frame 0's 0.5 still reads
    // back as 16384.
    recorder.prepare (2, 1024.0, 0);
    EXPECT_EQ (recorder.capacity(), 2 * capacity);
    EXPECT_EQ (recorder.writePos(), 2048u) << "what was heard stays";
    EXPECT_EQ (recorder.eventCount(), 1u);
    EXPECT_EQ (leftAt (0), 16384);

    // A change of rate drops the frames, the hits and the position. Entry 0 goes back to its
    // default velocity of 0.
    recorder.prepare (2, 2048.0, 0);
    EXPECT_EQ (recorder.writePos(), 0u) << "frames of another rate mean nothing at this one";
    EXPECT_EQ (recorder.eventCount(), 0u);
    EXPECT_EQ (recorder.events()[0].velocity, 0);
    EXPECT_EQ (recorder.sampleRate(), 2048.0);
    EXPECT_EQ (leftAt (0), notHeld);

    // A half-written block does not carry its peak over into the new recording.
    writeFrames (1000, 0.9f, 0.0f);
    // A rate change resets again, throwing away the 1000 frames at 0.9. Had their running peak
    // carried over, block 0 would read 0.9 × 255, which stores 229, instead of 0.1 × 255 = 25.5,
    // which stores 25.
    recorder.prepare (1, 1024.0, 0);
    writeFrames (1024, 0.1f, 0.0f);
    EXPECT_EQ (peakOf (recorder, 0), 25);
}

TEST_F (SmallRecorder, BadSampleRateLeavesTheRingAsItIs)
{
    writeFrames (10, 0.5f, 0.5f);
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::infinity() })
        recorder.prepare (5, rate);
    EXPECT_EQ (recorder.capacity(), capacity);
    EXPECT_EQ (recorder.writePos(), 10u);
    EXPECT_EQ (recorder.sampleRate(), 1024.0);
}

TEST (GuldRecorderUnsized, WritersDoNothingBeforePrepare)
{
    gv::GuldRecorder recorder;
    // No memory is held before prepare and supply, so each writer returns without moving any
    // position.
    recorder.write (0.5f, 0.5f);
    recorder.record (0.5f, 0.5f, true);
    recorder.addEvent (2, 60, 100, 1);
    EXPECT_EQ (recorder.writePos(), 0u);
    EXPECT_EQ (recorder.eventCount(), 0u);
    EXPECT_EQ (recorder.window().end, 0u);
    float l = 0.0f, r = 0.0f;
    EXPECT_FALSE (recorder.readFrames (0, 1, &l, &r));
    // The byte starts at 9, so reading 0 shows that readPeaks overwrote it, though it reports 0
    // blocks read.
    std::uint8_t peak = 9;
    EXPECT_EQ (recorder.readPeaks (0, 1, &peak), 0);
    EXPECT_EQ (peak, 0);
}

TEST (GuldRecorderUnsized, UnaffordableLengthLeavesAnEmptyRingAndNoException)
{
    gv::GuldRecorder recorder;
    // Terabytes for both the requested length and the 2-minute fallback.
    recorder.prepare (20, 1.0e12);
    EXPECT_EQ (recorder.capacity(), 0u);
    recorder.write (0.5f, 0.5f);
    EXPECT_EQ (recorder.writePos(), 0u);

    // A failed sizing leaves nothing that blocks the next prepare.
    recorder.prepare (1, 1024.0, 0);
    EXPECT_EQ (recorder.capacity(), 61'440u) << "a later affordable sizing still works";
}

// The block writer leaves exactly the bytes the frame-by-frame rules leave: ring, peaks and
// positions, across ring wraps, peak-block ends and stops with silent and sounding frames.
TEST (GuldRecorderBlocks, BlockWritesEqualFrameWrites)
{
    gv::GuldRecorder byFrame, byBlock;
    byFrame.prepare (1, 1024.0, 0);
    byBlock.prepare (1, 1024.0, 0);
    virltest::supplyRecorder (byFrame);
    virltest::supplyRecorder (byBlock);
    // A fixed seed makes every run of this test write the same frames.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> sample (-1.2f, 1.2f);
    std::vector<float> left (700), right (700);
    for (int block = 0; block < 2400; ++block)
    {
        // Calls run from 0 to 699 frames, so they start and end at random points inside the
        // 1024-frame peak blocks. About a quarter of them are stopped.
        const int n = (int) (rng() % 700);
        const bool playing = rng() % 4 != 0;
        for (int i = 0; i < n; ++i)
        {
            // Silent frames appear only while stopped, where record drops them; samples up to ±1.2
            // also exercise clamping.
            const bool silent = ! playing && rng() % 3 == 0;
            left[(size_t) i] = silent ? 0.0f : sample (rng);
            right[(size_t) i] = silent ? 0.0f : sample (rng);
        }
        for (int i = 0; i < n; ++i)
            byFrame.record (left[(size_t) i], right[(size_t) i], playing);
        byBlock.recordBlock (left.data(), right.data(), n, playing);
    }
    // The comparison means something only if both recorders wrapped past their oldest memory.
    ASSERT_GT (byFrame.writePos(), 2 * gv::segmentFrames) << "the oldest memory was written afresh";
    EXPECT_EQ (byBlock.writePos(), byFrame.writePos());
    const auto window = byFrame.window();
    const auto n = (int) (window.end - window.begin);
    std::vector<float> al ((size_t) n), ar ((size_t) n), bl ((size_t) n), br ((size_t) n);
    ASSERT_TRUE (byFrame.readFrames (window.begin, n, al.data(), ar.data()));
    ASSERT_TRUE (byBlock.readFrames (window.begin, n, bl.data(), br.data()));
    EXPECT_EQ (al, bl);
    EXPECT_EQ (ar, br);
    // Counts peak blocks from the block holding window.begin, which may be partly outside the
    // window, up to the last full block.
    const auto blocks = (int) (window.end / 1024 - window.begin / 1024);
    std::vector<std::uint8_t> pa ((size_t) blocks), pb ((size_t) blocks);
    byFrame.readPeaks (window.begin / 1024, blocks, pa.data());
    byBlock.readPeaks (window.begin / 1024, blocks, pb.data());
    EXPECT_EQ (pa, pb);
}

// Samples round half away from zero, as std::lround of 32767·x does, right up to the halves.
TEST (GuldRecorderBlocks, SamplesRoundLikeLround)
{
    gv::GuldRecorder recorder;
    recorder.prepare (1, 1024.0, 0);
    virltest::supplyRecorder (recorder);
    std::vector<float> xs;
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> any (-1.0f, 1.0f);
    for (int i = 0; i < 20000; ++i)
        xs.push_back (any (rng));
    // Every 97th step, values just at, just under and just over a half-step are added, since that
    // is where rounding choices differ. Anything outside ±1 is left out, so clamping plays no part
    // here.
    for (int k = -32767; k <= 32767; k += 97)
        for (const float d : { 0.5f, 0.49999f, 0.50001f })
        {
            const float x = ((float) k + d) / 32767.0f;
            if (x >= -1.0f && x <= 1.0f)
                xs.push_back (x);
        }
    int mismatches = 0;
    for (size_t start = 0; start < xs.size(); start += 512)
    {
        const int n = (int) std::min<size_t> (512, xs.size() - start);
        const auto first = recorder.writePos();
        // The same array goes to both channels, and all frames play, so recordBlock keeps every
        // one of them.
        recorder.recordBlock (xs.data() + start, xs.data() + start, n, true);
        for (int i = 0; i < n; ++i)
            mismatches += storedLeft (recorder, first + (std::uint64_t) i) == std::lround (32767.0f * xs[start + (size_t) i]) ? 0 : 1;
    }
    EXPECT_EQ (mismatches, 0);
}

TEST_F (SmallRecorder, WritersNeverAllocate)
{
    // Four segments for ten minutes at 1024 Hz; five segments' worth written, so the oldest memory
    // is written afresh, then a shorter length gives two back; the hit ring wraps several times.
    recorder.setLength (10, 0);
    virltest::supplyRecorder (recorder);
    // Each call opens its own audit, so only the writers' work inside the loop and the one
    // recordBlock is counted.
    const auto write = [this] (std::uint64_t frames) {
        const virltest::AudioThreadAudit audit;
        for (std::uint64_t f = 0; f < frames; ++f)
        {
            // 0.3 is never silent, so record keeps a frame whether or not it is playing. Each pass
            // therefore writes two frames and logs one hit.
            recorder.record (0.3f, -0.3f, f % 2 == 0);
            recorder.write (0.1f, 0.2f);
            recorder.addEvent (static_cast<int> (f % 8), 60, 100, 1);
        }
        const float quiet[1] = { 0.0f };
        recorder.recordBlock (quiet, quiet, 1, true);
        EXPECT_EQ (audit.allocations(), 0);
        EXPECT_EQ (audit.frees(), 0);
        EXPECT_EQ (audit.locks(), 0);
        // The counter itself must be live, or the check above proves nothing.
        const auto probe = std::make_unique<int> (1);
        EXPECT_GT (audit.allocations(), 0);
    };
    // Two and a half segments' worth of passes write five segments of frames, so the oldest memory
    // is written again.
    write (5 * gv::segmentFrames / 2);
    const auto before = recorder.memoryHeld();
    recorder.setLength (1, 0);
    write (1000);
    // supply, called outside any audit, is where memory given back by setLength is freed.
    recorder.supply();
    EXPECT_EQ (recorder.memoryHeld(), before / 2) << "two of four segments given back and freed";
}

} // namespace
