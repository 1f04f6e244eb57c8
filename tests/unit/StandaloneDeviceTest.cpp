// The standalone app's output: the first device that opens is the one that plays, whichever type it
// is, the window says so when none does or the one that played goes away, and the app plays again by
// itself when it comes back.
#include "AudioThreadAudit.h"
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "editor/VirlEditor.h"
#include "plugin/standalone/DeviceChoice.h"
#include "CaseName.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

namespace
{

// An output that opens or refuses, as a free card, a card JACK holds or a server that is not running do.
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (const juce::String& name, const juce::String& type, bool opens)
        : juce::AudioIODevice (name, type),
          opens (opens)
    {
    }
    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        if (! opens)
            return "busy";
        isOpened = true;
        active = outputs;
        return {};
    }
    // A server that goes away closes its device and stops calling back, as JACK's shutdown does.
    void close() override
    {
        isOpened = false;
        playing = false;
    }
    bool isOpen() override { return isOpened; }
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return opens ? "" : "busy"; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    bool opens, isOpened = false, playing = false;
    juce::BigInteger active;
};

struct TypeSpec
{
    const char* name;
    juce::StringArray outputs; // the first is the type's default
    juce::StringArray working;
};

class FakeType : public juce::AudioIODeviceType
{
public:
    explicit FakeType (const TypeSpec& s) : juce::AudioIODeviceType (s.name), spec (s) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool inputs) const override { return inputs ? juce::StringArray() : spec.outputs; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr || asInput ? -1 : spec.outputs.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        if (! spec.outputs.contains (output))
            return nullptr;
        return new FakeDevice (output, getTypeName(), spec.working.contains (output));
    }

private:
    TypeSpec spec;
};

struct ChoiceCase
{
    const char* what;
    std::vector<TypeSpec> types; // in the framework's order: ALSA before JACK
    const char* type;            // what plays afterwards; null: nothing
    const char* device;
};

class DeviceChoice : public testing::TestWithParam<ChoiceCase>
{
};

TEST_P (DeviceChoice, TheFirstOutputThatOpensPlays)
{
    const auto& c = GetParam();
    juce::AudioDeviceManager devices;
    for (const auto& type : c.types)
        devices.addAudioDeviceType (std::make_unique<FakeType> (type));
    devices.initialise (0, 2, nullptr, true); // as the framework's standalone window starts

    EXPECT_EQ (vl::standalone::openWorkingDevice (devices), c.type != nullptr) << c.what;
    auto* device = devices.getCurrentAudioDevice();
    if (c.type == nullptr)
    {
        EXPECT_EQ (device, nullptr) << c.what;
        return;
    }
    ASSERT_NE (device, nullptr) << c.what;
    EXPECT_EQ (device->getTypeName(), c.type) << c.what;
    EXPECT_EQ (device->getName(), c.device) << c.what;
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Machines, DeviceChoice,
    testing::Values (
        ChoiceCase { "a free card", { { "ALSA", { "default" }, { "default" } }, { "JACK", { "system" }, { "system" } } },
                     "ALSA", "default" },
        ChoiceCase { "a card JACK holds", { { "ALSA", { "default", "hw:0" }, {} }, { "JACK", { "system" }, { "system" } } },
                     "JACK", "system" },
        // The sound server before a second card's raw output.
        ChoiceCase { "a busy default, a free second card and a server",
                     { { "ALSA", { "default", "hw:1" }, { "hw:1" } }, { "JACK", { "system" }, { "system" } } },
                     "JACK", "system" },
        ChoiceCase { "a busy default and a free second card, no server",
                     { { "ALSA", { "default", "hw:1" }, { "hw:1" } }, { "JACK", { "system" }, {} } }, "ALSA",
                     "hw:1" },
        ChoiceCase { "no card and no server", { { "ALSA", { "default" }, {} }, { "JACK", { "system" }, {} } }, nullptr,
                     nullptr },
        ChoiceCase { "nothing listed at all", { { "ALSA", {}, {} }, { "JACK", {}, {} } }, nullptr, nullptr }),
    virltest::named (&ChoiceCase::what));

// Sets the app's hooks for one test and takes them away again, as the app's shutdown does.
struct AppHooks
{
    AppHooks (std::function<bool()> isOpen, std::function<bool()> tryAgain)
    {
        vl::standalone::deviceHooks() = { std::move (isOpen), std::move (tryAgain) };
    }
    ~AppHooks() { vl::standalone::deviceHooks() = {}; }
};

TEST (NoSound, TheWindowSaysSoInsteadOfShowingAnEmptyInstrument)
{
    for (const bool english : { false, true })
    {
        bool open = false;
        int asked = 0;
        const AppHooks hooks ([&open] { return open; }, [&] {
            ++asked;
            open = true;
            return true;
        });
        virltest::LanguageScope scope;
        scope.store (english ? "en" : "sv");
        VirlProcessor processor;
        VirlEditor editor (processor);
        auto& content = editor.getContent();
        auto& notice = content.getNoSoundNotice();

        EXPECT_TRUE (notice.isVisible());
        EXPECT_EQ (content.getChildren().getLast(), &notice) << "over the whole panel";
        EXPECT_EQ (notice.getTitle(), english ? "NO SOUND OUT" : "INGET LJUD UT");
        EXPECT_TRUE (notice.getMessage().contains ("JACK"));
        EXPECT_EQ (notice.getTryAgainButton().getButtonText(), english ? "TRY AGAIN" : juce::String::fromUTF8 ("FÖRSÖK IGEN"));

        notice.getTryAgainButton().triggerClick();
        virltest::pumpMessages (20);
        EXPECT_EQ (asked, 1);
        EXPECT_FALSE (notice.isVisible()) << "a device opened: the instrument shows";

        open = false; // the device went away
        content.refresh();
        EXPECT_TRUE (notice.isVisible());
    }
}

TEST (NoSound, InsideAHostNothingIsSaid)
{
    virltest::LanguageScope scope;
    VirlProcessor processor;
    VirlEditor editor (processor);
    editor.getContent().refresh();
    EXPECT_FALSE (editor.getContent().getNoSoundNotice().isVisible());
}

// A sound server that can be stopped and started again under the app.
class ServerType : public juce::AudioIODeviceType
{
public:
    explicit ServerType (const bool& running) : juce::AudioIODeviceType ("JACK"), up (running) {}
    void scanForDevices() override { names = up ? juce::StringArray { "system" } : juce::StringArray(); }
    juce::StringArray getDeviceNames (bool inputs) const override { return inputs ? juce::StringArray() : names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr || asInput ? -1 : names.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        return names.contains (output) ? new FakeDevice (output, getTypeName(), up) : nullptr;
    }

private:
    const bool& up;
    juce::StringArray names;
};

// Something for the device to call, as the framework's player is.
struct Listener : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

TEST (LostServer, TheCardShowsAtOnceAndTheAppPlaysAgainWhenTheServerIsBack)
{
    bool up = true;
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<ServerType> (up));
    devices.initialise (0, 2, nullptr, true);
    Listener player;
    devices.addAudioCallback (&player);
    ASSERT_TRUE (vl::standalone::openWorkingDevice (devices));
    vl::standalone::DeviceWatch watch (devices);
    watch.check();
    ASSERT_TRUE (vl::standalone::soundComesOut (devices));

    up = false; // the server stops: its device closes under the app
    devices.getCurrentAudioDevice()->close();
    EXPECT_FALSE (vl::standalone::soundComesOut (devices)) << "the window must say so before anything else happens";
    for (int tick = 0; tick < 5; ++tick)
        watch.check();
    EXPECT_TRUE (watch.waiting());
    EXPECT_FALSE (vl::standalone::soundComesOut (devices));

    up = true; // six seconds later it is back
    watch.check();
    EXPECT_FALSE (watch.waiting());
    ASSERT_TRUE (vl::standalone::soundComesOut (devices));
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "system") << "the same output as before";
    devices.removeAudioCallback (&player);
}

TEST (LostServer, ADeviceThatNeverOpenedWaitsForTryAgain)
{
    bool up = false;
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<ServerType> (up));
    devices.initialise (0, 2, nullptr, true);
    Listener player;
    devices.addAudioCallback (&player);
    EXPECT_FALSE (vl::standalone::openWorkingDevice (devices));
    vl::standalone::DeviceWatch watch (devices);
    up = true;
    watch.check();
    EXPECT_FALSE (vl::standalone::soundComesOut (devices)) << "nothing played, so nothing was lost";
    EXPECT_TRUE (vl::standalone::openWorkingDevice (devices)) << "TRY AGAIN";
    EXPECT_TRUE (vl::standalone::soundComesOut (devices));
    devices.removeAudioCallback (&player);
}

// The framework's player hands the plug-in a MIDI buffer it never reserved. Played as the app
// plays it, from the first block on, nothing is allocated or freed to carry the groove's notes.
// (The player itself takes its own uncontended locks around each block; that is the framework's.)
TEST (StandalonePlayer, TheGroovesNotesGoOutWithoutAllocating)
{
    VirlProcessor processor;
    juce::AudioProcessorPlayer player;
    player.setProcessor (&processor);
    FakeDevice device ("out", "ALSA", true);
    device.open ({}, 3, 48000.0, 512);
    player.audioDeviceAboutToStart (&device);

    juce::AudioBuffer<float> out (2, 512);
    int allocations = 0, frees = 0;
    for (int block = 0; block < 400; ++block)
    {
        const virltest::AudioThreadAudit audit;
        player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, 512, {});
        allocations += audit.allocations();
        frees += audit.frees();
    }
    player.audioDeviceStopped();
    player.setProcessor (nullptr);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
}

} // namespace
