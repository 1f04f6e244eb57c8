/*
 * Checks the processor's saved state from the outside, through JUCE's copyXmlToBinary and
 * getXmlFromBinary: the binary wrapping, the XML root and its attribute order, and round trips of
 * parameters, library, roll and groove. Most of the file feeds damaged input to
 * setStateInformation, such as random bytes, text that is not UTF-8, malformed blobs and
 * unparsable values, and requires the instance to keep what it held and still play and save. The
 * "rulle" and "egen" blobs are text with a decimal size prefix, a dot and the encoded bytes;
 * vl::decodeRoll and vl::decodeEgen must refuse any whose prefix or body does not match exactly.
 * The helpers save, unwrap, wrapped and stateWith build or read whole blocks, so each test works
 * only through the processor's public calls.
 */
#include "TestSupport.h"

#include "plugin/StateBlob.h"
#include "plugin/Utf8Text.h"
#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Yields null when the block is not a readable wrapped XML save, so tests use a non-null result to
// mean the processor saved something loadable.
std::unique_ptr<juce::XmlElement> unwrap (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// A fresh block on each call, so two saves can be compared by value.
juce::MemoryBlock save (VirlProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Reads the parameter's live value in its own range, not the host's 0 to 1 value, so tests compare
// against figures like -6 directly.
float valueOf (VirlProcessor& processor, const char* id)
{
    return processor.parameters().getRawParameterValue (id)->load();
}

TEST (State, FreshInstanceSavesPresetZeroAndTheFixedWrapping)
{
    VirlProcessor processor;
    const auto block = save (processor);
    // Nine bytes of framing: a 4-byte magic number, a 4-byte length and a trailing zero byte, so
    // any real save must be larger.
    ASSERT_GT (block.getSize(), 9u);

    juce::uint32 magic = 0, size = 0;
    std::memcpy (&magic, block.getData(), 4);
    std::memcpy (&size, static_cast<const char*> (block.getData()) + 4, 4);
    EXPECT_EQ (magic, 0x21324356u);
    // The stored length counts only the XML text: total size minus the eight header bytes and the
    // final zero.
    EXPECT_EQ (size, block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    const auto xml = unwrap (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VIRL");
    // The attribute order is pinned, so reordering how the root is written fails here.
    EXPECT_EQ (xml->getAttributeName (0), "preset");
    EXPECT_EQ (xml->getAttributeName (1), "bibliotek");
    EXPECT_EQ (xml->getAttributeName (2), "rulle");
    EXPECT_EQ (xml->getStringAttribute ("preset"), "0");
    EXPECT_EQ (xml->getStringAttribute ("bibliotek"), "");
    EXPECT_TRUE (xml->getStringAttribute ("rulle").startsWith ("2248."));
    EXPECT_FALSE (xml->hasAttribute ("egen"));
    // The child count is pinned, so a saved element added or dropped shows up as a failure.
    EXPECT_EQ (xml->getNumChildElements(), 126);

    // The live tree never carries the saved-only attributes.
    EXPECT_FALSE (processor.parameters().state.hasProperty ("rulle"));
}

TEST (State, RoundTripBringsEverythingBack)
{
    VirlProcessor original;
    original.prepareToPlay (48000.0, 256);
    auto& tree = original.parameters();
    // convertTo0to1 maps the wanted values, 11 and -6, into the host's normalised range, as a host
    // automating them would send.
    tree.getParameter ("l2_steg")->setValueNotifyingHost (tree.getParameter ("l2_steg")->convertTo0to1 (11.0f));
    tree.getParameter ("ut")->setValueNotifyingHost (tree.getParameter ("ut")->convertTo0to1 (-6.0f));

    VirlProcessor restored;
    const auto first = save (original);
    restored.setStateInformation (first.getData(), (int) first.getSize());
    restored.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // Without this block the second save could still carry the fresh roll and the XML texts would
    // differ.
    restored.processBlock (buffer, midi); // the engine takes the restored roll at its next chunk

    EXPECT_FLOAT_EQ (valueOf (restored, "l2_steg"), 11.0f);
    EXPECT_FLOAT_EQ (valueOf (restored, "ut"), -6.0f);
    const auto second = save (restored);
    // Comparing the whole XML text covers every parameter and attribute, not only the two that
    // were changed.
    EXPECT_EQ (unwrap (first)->toString(), unwrap (second)->toString());
}

TEST (State, LibraryAndGrooveSurviveARoundTrip)
{
    // Each value is i times 0.01, so index 47 must come back as 0.47 after the restore.
    const auto groove = vl::encodeEgen ([] {
        std::array<float, 48> g {};
        for (size_t i = 0; i < g.size(); ++i)
            g[i] = (float) i * 0.01f;
        return g;
    }());
    // 48 floats of 4 bytes make 192 bytes, the size prefix a groove blob must carry.
    EXPECT_TRUE (groove.startsWith ("192."));

    VirlProcessor source;
    // The state is built by hand because a fresh instance saves no "egen" attribute, as the first
    // test shows.
    auto state = source.parameters().copyState();
    state.setProperty ("preset", 12, nullptr);
    state.setProperty ("bibliotek", "/music/a.wav\n/music/b.flac", nullptr);
    state.setProperty ("egen", groove, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);

    VirlProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.getCurrentPreset(), 12);
    const auto xml = unwrap (save (restored));
    EXPECT_EQ (xml->getStringAttribute ("bibliotek"), "/music/a.wav\n/music/b.flac");
    EXPECT_EQ (xml->getStringAttribute ("egen"), groove);
    EXPECT_FLOAT_EQ (restored.getEngine().liveCustomGroove()[47], 0.47f);
}

// A label for failure messages plus a factory, so each case builds its own bytes for a fresh
// instance.
struct BadState
{
    const char* what;
    std::function<juce::MemoryBlock()> make;
};

juce::MemoryBlock wrapped (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

TEST (State, DamagedStatesLeaveTheInstanceUsable)
{
    // Cases run from no bytes at all through wrong roots, malformed roll text and unparsable
    // values to a wrapping whose length field names more bytes than remain.
    const std::vector<BadState> cases {
        { "empty", [] { return juce::MemoryBlock(); } },
        { "random bytes",
          [] {
              juce::MemoryBlock b (777);
              // A fixed seed keeps the 777 random bytes the same on every run.
              juce::Random r (5);
              r.fillBitsRandomly (b.getData(), b.getSize());
              return b;
          } },
        { "foreign root", [] { return wrapped ("<OTHER preset=\"3\"/>"); } },
        { "short roll", [] { return wrapped ("<VIRL rulle=\"12.ABCDEFGHIJKLMNOP\"/>"); } },
        { "garbage roll", [] { return wrapped ("<VIRL rulle=\"2248.!!!!\"/>"); } },
        { "bad values",
          [] {
              return wrapped (
                  "<VIRL><PARAM id=\"ut\" value=\"nan\"/><PARAM id=\"l0_niva\" value=\"zebra\"/><PARAM id=\"nope\" value=\"1\"/></VIRL>");
          } },
        { "absurd preset", [] { return wrapped ("<VIRL preset=\"99999\"/>"); } },
        // Found by the state fuzzer: text that is not UTF-8 sent JUCE's XML reader past its buffer.
        { "text that is not UTF-8",
          [] {
              juce::MemoryOutputStream bytes;
              // The bytes are kept as Base64 so the case replays exactly what was found, byte for
              // byte.
              juce::Base64::convertFromBase64 (
                  bytes, "VkMyIUogAAA8P3htbCB2ZXJzaW9uPSIx//////////////////////////////////////////////////////////////"
                         "////////////////////////////////////////////////////////////////////8uMCIgZW5jb2RpJG5nOCJU"
                         "LVUiRj0/PiA8VklSTCBwcmVzZXQ9IjI3IiBiaWJsVkMyIUogAAA8P3htbGkgdmVyc290ZWs9Imk=");
              return bytes.getMemoryBlock();
          } },
        { "truncated wrapping",
          [] {
              auto b = wrapped ("<VIRL preset=\"3\"/>");
              // Halving the block leaves the header's length naming more text than is present.
              b.setSize (b.getSize() / 2);
              return b;
          } },
    };

    for (const auto& c : cases)
    {
        VirlProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        const auto block = c.make();
        processor.setStateInformation (block.getData(), (int) block.getSize());
        // 0 is what a fresh instance holds for "ut", so any other value means the damaged input
        // got through.
        EXPECT_FLOAT_EQ (valueOf (processor, "ut"), 0.0f) << c.what;
        EXPECT_TRUE (std::isfinite (valueOf (processor, "l0_niva"))) << c.what;
        // The preset index must stay between -1 and 63 whatever number the state claimed.
        EXPECT_GE (processor.getCurrentPreset(), -1) << c.what;
        EXPECT_LT (processor.getCurrentPreset(), 64) << c.what;

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        // After the damaged restore the instance must still process audio and produce a readable
        // save.
        EXPECT_NE (unwrap (save (processor)), nullptr) << c.what;
    }
}

struct Utf8Case
{
    const char* what;
    // A std::string with explicit lengths keeps embedded zero bytes, as in the "zero bytes inside
    // a sequence" case.
    std::string bytes;
    bool wellFormed;
};

class Utf8 : public testing::TestWithParam<Utf8Case>
{
};

TEST_P (Utf8, OnlyWellFormedSequencesPass)
{
    const auto& c = GetParam();
    const auto* bytes = reinterpret_cast<const unsigned char*> (c.bytes.data());
    EXPECT_EQ (vl::isWellFormedUtf8 (bytes, c.bytes.size()), c.wellFormed) << c.what;
    // The same bytes inside a path, followed by ".wav": a sequence cut short then meets an ASCII
    // byte instead of the end of input, and both positions must be judged alike.
    const std::string inText = "/music/" + c.bytes + ".wav";
    EXPECT_EQ (vl::isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (inText.data()), inText.size()),
               c.wellFormed)
        << c.what << ", inside a text";
}

// JUCE's wrapping around raw text: the magic number, the text's length, the text and a zero.
juce::MemoryBlock wrappedRaw (const std::string& text)
{
    // The wrapping is written byte by byte so the raw text reaches setStateInformation without
    // passing through juce::String or XmlElement, which could change it.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    // The trailing zero is outside the stored length, matching the layout the first test checks.
    out.writeByte (0);
    return out.getMemoryBlock();
}

// A project whose library names a file: restored whole when its text is well-formed, refused whole
// (the instance keeps what it had) when it is not.
TEST_P (Utf8, AStateIsRestoredOnlyWhenItsTextIsWellFormed)
{
    const auto& c = GetParam();
    const std::string path = "/music/" + c.bytes + ".wav";
    VirlProcessor processor;
    // The encoding declaration says UTF-8, so only the byte check decides whether the text is
    // taken.
    const auto block =
        wrappedRaw ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VIRL preset=\"17\" bibliotek=\"" + path + "\"/>");
    processor.setStateInformation (block.getData(), (int) block.getSize());
    // The restore is all or nothing: a refused state leaves preset 0 and an empty library, the
    // fresh instance's values.
    EXPECT_EQ (processor.getCurrentPreset(), c.wellFormed ? 17 : 0) << c.what;
    EXPECT_EQ (unwrap (save (processor))->getStringAttribute ("bibliotek"),
               c.wellFormed ? juce::String::fromUTF8 (path.c_str()) : juce::String())
        << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Sequences, Utf8,
    testing::Values (Utf8Case { "ASCII", "loop one", true },
                     Utf8Case { "two bytes", "\xC3\xA9", true },
                     Utf8Case { "three bytes", "\xE2\x82\xAC", true },
                     Utf8Case { "four bytes", "\xF0\x9F\x98\x80", true },
                     Utf8Case { "the first of three bytes, U+0800", "\xE0\xA0\x80", true },
                     Utf8Case { "the first of four bytes, U+10000", "\xF0\x90\x80\x80", true },
                     Utf8Case { "below the surrogates, U+D7FF", "\xED\x9F\xBF", true },
                     Utf8Case { "above them, U+E000", "\xEE\x80\x80", true },
                     Utf8Case { "the last code point, U+10FFFF", "\xF4\x8F\xBF\xBF", true },
                     Utf8Case { "a continuation byte that is none", "\xC3\x41", false },
                     Utf8Case { "zero bytes inside a sequence", std::string ("\xE1\x00\x00", 3), false },
                     Utf8Case { "a lead byte where a continuation belongs", "\xE1\xF4\x41", false },
                     Utf8Case { "a continuation byte alone", "\x80", false },
                     Utf8Case { "two bytes for ASCII", "\xC0\x80", false },
                     Utf8Case { "two bytes for ASCII, the highest", "\xC1\xBF", false },
                     Utf8Case { "three bytes for two", "\xE0\x9F\xBF", false },
                     Utf8Case { "four bytes for three", "\xF0\x8F\xBF\xBF", false },
                     Utf8Case { "a surrogate half, the first", "\xED\xA0\x80", false },
                     Utf8Case { "a surrogate half, the last", "\xED\xBF\xBF", false },
                     Utf8Case { "above U+10FFFF", "\xF4\x90\x80\x80", false },
                     Utf8Case { "F5 never leads", "\xF5\x80\x80\x80", false },
                     Utf8Case { "FF never appears", "\xFF", false },
                     Utf8Case { "three bytes cut to two", "\xE2\x82", false },
                     Utf8Case { "four bytes cut to three", "\xF0\x9F\x98", false }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST (State, RollBytesAreNormalisedOnTheWayIn)
{
    std::array<unsigned char, vl::rollBlobSize> bytes {};
    for (auto& b : bytes)
        b = 0xff;
    // The text comes from JUCE's toBase64Encoding, the same size-dot-body form decodeRoll reads,
    // so only the byte values are extreme.
    const auto text = juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding();
    const auto roll = vl::decodeRoll (text);
    ASSERT_TRUE (roll.has_value());
    for (const auto& lane : roll->lanes)
    {
        EXPECT_GE (lane.basePattern.length, 1);
        EXPECT_LE (lane.basePattern.length, 32);
        EXPECT_TRUE (std::isfinite (lane.basePattern.fargShift));
        // Reading the first step's flag as a raw byte checks that it holds exactly 1 rather than
        // the 0xff it was given.
        const auto* flags = reinterpret_cast<const unsigned char*> (&lane.basePattern.steps[0]);
        EXPECT_EQ (flags[0], 1);
    }
    EXPECT_FALSE (vl::decodeRoll ("").has_value());
    // A groove blob must say 192; a prefix of 191 is refused even with a plausible body.
    EXPECT_FALSE (vl::decodeEgen ("191." + juce::String::repeatedString ("A", 255)).has_value());
}

} // namespace

namespace
{
// A damaged project can claim any size in a blob's prefix; nothing may be allocated for it.
TEST (State, BlobPrefixesMustNameTheExpectedSize)
{
    // Sizes far too large, negative, beyond 64 bits, a missing dot, junk after the digits, an
    // empty prefix and a leading zero: all are refused, so the prefix must match the expected size
    // as text, not only as a number.
    for (const char* text :
         { "4000000000.ABC", "-99.ABC", "18446744073709551615.A", "2248", "2248x.AAAA", ".AAAA", "02248.AAAA" })
    {
        EXPECT_FALSE (vl::decodeRoll (text).has_value()) << text;
        EXPECT_FALSE (vl::decodeEgen (text).has_value()) << text;
    }
}
} // namespace

namespace
{

// Reads the roll through a full save, so it is the roll a host would store.
juce::String rulleOf (VirlProcessor& processor) { return unwrap (save (processor))->getStringAttribute ("rulle"); }

// One block gives the engine the chance to take a restored roll, which it does only at its next
// block.
void runOneBlock (VirlProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// A project as the host would hand it back, with the given attributes on the root.
juce::MemoryBlock stateWith (VirlProcessor& source, const std::vector<std::pair<juce::String, juce::String>>& attributes)
{
    // Attributes are set on the copied tree's root, where a project handed back by a host carries
    // them.
    auto state = source.parameters().copyState();
    for (const auto& [key, value] : attributes)
        state.setProperty (key, value, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);
    return block;
}

juce::String withCharacter (juce::String text, int index, juce::juce_wchar c)
{
    // Replaces exactly one character, so the damaged blob keeps its length unless the case means
    // to change it.
    return text.substring (0, index) + juce::String::charToString (c) + text.substring (index + 1);
}

std::array<float, 48> sampleGroove()
{
    std::array<float, 48> g {};
    // The first 16 values cycle through 0 to 0.08 by i modulo 5 and the rest are 0.5 plus 0.01
    // times i modulo 16, so index 20 is 0.54 and most neighbours differ.
    for (size_t i = 0; i < g.size(); ++i)
        g[i] = i < 16 ? 0.02f * (float) (i % 5) : 0.5f + 0.01f * (float) (i % 16);
    return g;
}

struct DamagedBlob
{
    const char* what;
    std::function<juce::String (const juce::String& valid)> damage;
};

// JUCE's decoder accepts all of these and fills in zeros: a project would come back as eight empty
// lanes (a silent project) or an all-zero EGEN groove. Each must leave what the instance held.
const std::vector<DamagedBlob> damagedBlobs {
    { "only bad characters", [] (const juce::String& v) { return v.upToFirstOccurrenceOf (".", true, false) + "!!!!"; } },
    { "prefix alone", [] (const juce::String& v) { return v.upToFirstOccurrenceOf (".", true, false); } },
    { "one character short", [] (const juce::String& v) { return v.dropLastCharacters (1); } },
    { "half of it", [] (const juce::String& v) { return v.substring (0, v.length() / 2); } },
    { "one character too many", [] (const juce::String& v) { return v + "A"; } },
    { "a bad character inside", [] (const juce::String& v) { return withCharacter (v, v.length() / 2, '!'); } },
    { "a standard base64 character", [] (const juce::String& v) { return withCharacter (v, v.length() - 3, '/'); } },
    { "padding at the end", [] (const juce::String& v) { return v.dropLastCharacters (1) + "="; } },
    { "a space inside", [] (const juce::String& v) { return withCharacter (v, 20, ' '); } },
    { "a line break inside", [] (const juce::String& v) { return withCharacter (v, 20, '\n'); } },
    { "another blob's size", [] (const juce::String& v) {
         // Keeps the body but names the other blob's size: a roll body cut to 256 characters is
         // the length 192 bytes take at six bits per character, and a groove body padded to 2998
         // is the length 2248 bytes take, so only the prefix betrays it.
         return v.startsWith ("2248.") ? "192." + v.fromFirstOccurrenceOf (".", false, false).substring (0, 256)
                                       : "2248." + v.fromFirstOccurrenceOf (".", false, false).paddedRight ('A', 2998);
     } },
};

TEST (State, DamagedRollKeepsTheRollAlreadyPlaying)
{
    VirlProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // A preset and 40 blocks put a real roll in the engine, so the saved roll is not the fresh
    // one.
    processor.applyPreset (9);
    for (int i = 0; i < 40; ++i)
        runOneBlock (processor);
    const auto before = rulleOf (processor);
    ASSERT_TRUE (before.startsWith ("2248."));

    // One instance serves every case, so a damaged roll that slipped in would also spoil every
    // case after it.
    for (const auto& blob : damagedBlobs)
    {
        const auto damaged = blob.damage (before);
        // Guards against a case that leaves the text as it was and so would pass without testing
        // anything.
        ASSERT_NE (damaged, before) << blob.what;
        EXPECT_FALSE (vl::decodeRoll (damaged).has_value()) << blob.what;
        const auto state = stateWith (processor, { { "rulle", damaged } });
        processor.setStateInformation (state.getData(), (int) state.getSize());
        runOneBlock (processor);
        EXPECT_EQ (rulleOf (processor), before) << blob.what;
    }
}

TEST (State, DamagedGrooveKeepsTheGrooveAlreadyHeld)
{
    VirlProcessor processor;
    const auto valid = vl::encodeEgen (sampleGroove());
    const auto good = stateWith (processor, { { "egen", valid } });
    processor.setStateInformation (good.getData(), (int) good.getSize());
    // A good groove is loaded first, so the checks can tell a kept groove from one cleared or
    // zeroed.
    ASSERT_TRUE (processor.hasCustomGroove());

    auto cases = damagedBlobs;
    cases.push_back ({ "a value that is not a number", [] (const juce::String&) {
                          // The NaN goes through encodeEgen, so the framing is valid and only the
                          // value is wrong.
                          auto g = sampleGroove();
                          g[20] = std::numeric_limits<float>::quiet_NaN();
                          return vl::encodeEgen (g);
                      } });
    for (const auto& blob : cases)
    {
        const auto damaged = blob.damage (valid);
        EXPECT_FALSE (vl::decodeEgen (damaged).has_value()) << blob.what;
        const auto state = stateWith (processor, { { "egen", damaged } });
        processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (processor.getEngine().liveCustomGroove(), sampleGroove()) << blob.what;
        // Both the groove the engine plays and the one saved must still be the first valid groove.
        EXPECT_EQ (unwrap (save (processor))->getStringAttribute ("egen"), valid) << blob.what;
    }

    // A project saved without a groove of its own still leaves none behind.
    const auto none = stateWith (processor, {});
    // An absent "egen" clears the groove, unlike a damaged one, which is ignored.
    processor.setStateInformation (none.getData(), (int) none.getSize());
    EXPECT_FALSE (processor.hasCustomGroove());
}

TEST (State, OutOfRangeBlobValuesAreClamped)
{
    auto groove = sampleGroove();
    groove[3] = 7.0f;     // timing far outside its sixteenth
    groove[17] = 1.0e30f; // an accent that would drive chips to full scale
    groove[40] = -3.0f;   // a negative ghost chance
    const auto decoded = vl::decodeEgen (vl::encodeEgen (groove));
    ASSERT_TRUE (decoded.has_value());
    // Worked clamps: 7 becomes 0.45, 1e30 becomes 1 and -3 becomes 0, while index 5, already in
    // range, passes unchanged.
    EXPECT_FLOAT_EQ ((*decoded)[3], 0.45f);
    EXPECT_FLOAT_EQ ((*decoded)[17], 1.0f);
    EXPECT_FLOAT_EQ ((*decoded)[40], 0.0f);
    EXPECT_FLOAT_EQ ((*decoded)[5], groove[5]);

    vl::RollSnapshot roll {};
    // The fifth and sixth fields are the pitch and nudge the checks below read.
    roll.lanes[1].basePattern.steps[0] = { true, false, false, false, 127, -128, 3 };
    roll.lanes[5].basePattern.steps[2] = { true, false, false, false, -100, 100, 3 };
    roll.lanes[5].basePattern.steps[3] = { true, false, false, false, 15, -12, 3 };
    const auto back = vl::decodeRoll (vl::encodeRoll (roll));
    ASSERT_TRUE (back.has_value());
    // Per these cases pitch is clamped to -24 through 24 and nudge to -45 through 45: 127 becomes
    // 24, -128 becomes -45, -100 becomes -24 and 100 becomes 45.
    EXPECT_EQ (back->lanes[1].basePattern.steps[0].pitch, 24);
    EXPECT_EQ (back->lanes[1].basePattern.steps[0].nudge, -45);
    EXPECT_EQ (back->lanes[5].basePattern.steps[2].pitch, -24);
    EXPECT_EQ (back->lanes[5].basePattern.steps[2].nudge, 45);
    EXPECT_EQ (back->lanes[5].basePattern.steps[3].pitch, 15) << "values in range pass unchanged";
    EXPECT_EQ (back->lanes[5].basePattern.steps[3].nudge, -12);
}

TEST (State, RestoreLeavesNothingOfBeforeBehind)
{
    VirlProcessor processor;
    processor.applyPreset (3);
    processor.applyPreset (17);
    // Two preset changes leave two undo steps that the restore must clear.
    ASSERT_EQ (processor.getUndoDepth(), 2u);

    auto& ut = *processor.parameters().getParameter ("ut");
    const auto project = stateWith (processor, { { "bibliotek", "/music/a.wav\nkick.wav\n../loops/b.flac\n\n/music/c.ogg" } });
    processor.setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_EQ (processor.getUndoDepth(), 0u) << "ÅNGRA would mix values from before the restore into the project";
    EXPECT_FALSE (processor.undo());
    // Only absolute paths survive: "kick.wav", "../loops/b.flac" and the empty line are dropped
    // and the rest keep their order.
    EXPECT_EQ (processor.getLibrary(), juce::StringArray ({ "/music/a.wav", "/music/c.ogg" }))
        << "relative entries would resolve against the host's working folder";

    // Values that are not one whole number leave the parameter as it was.
    for (const char* text : { "", "   ", "zebra", "1-2", "0.5x", "nan", "inf", "-inf", "1e999", "0x10" })
    {
        // Reset to -6 before each case so each rejected text is judged on its own.
        ut.setValueNotifyingHost (ut.convertTo0to1 (-6.0f));
        const auto block = wrapped (juce::String ("<VIRL><PARAM id=\"ut\" value=\"") + text + "\"/></VIRL>");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (valueOf (processor, "ut"), -6.0f) << "\"" << text << "\"";
    }
    // Surrounding spaces, decimals and an exponent are accepted as long as the whole text is one
    // number.
    for (const auto& [text, expected] : std::vector<std::pair<const char*, float>> { { "-3.5", -3.5f }, { " 2 ", 2.0f }, { "1e0", 1.0f } })
    {
        const auto block = wrapped (juce::String ("<VIRL><PARAM id=\"ut\" value=\"") + text + "\"/></VIRL>");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (valueOf (processor, "ut"), expected) << text;
    }
}

} // namespace
