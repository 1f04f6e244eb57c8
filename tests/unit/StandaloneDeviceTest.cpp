// The standalone app's output: the first device that opens is the one that plays, whichever type it
// is, and the window says so when none does.
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "editor/VirlEditor.h"
#include "plugin/standalone/DeviceChoice.h"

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
    void close() override { isOpened = false; }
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
        ChoiceCase { "nothing listed at all", { { "ALSA", {}, {} }, { "JACK", {}, {} } }, nullptr, nullptr }));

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

} // namespace
