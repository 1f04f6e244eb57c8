// The standalone app: the framework's plug-in window, with an output that is found rather than assumed.
// The framework opens the first device type's default output and stays silent when that fails (a
// machine running JACK or PipeWire with no free ALSA card); this app goes on to the next device.
#include "plugin/standalone/DeviceChoice.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace vl::standalone
{

namespace
{
class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // Where the framework's own app keeps the device and the plug-in state: ~/.config/VIRL.settings.
        juce::PropertiesFile::Options options;
        options.applicationName = juce::CharPointer_UTF8 (JucePlugin_Name);
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto holder = std::make_unique<juce::StandalonePluginHolder> (properties.getUserSettings(), false);
        auto& devices = holder->deviceManager;
        openWorkingDevice (devices);
        // Before the window: its editor asks at once whether sound comes out.
        deviceHooks().isOpen = [&devices] { return soundComesOut (devices); };
        deviceHooks().tryAgain = [&devices] { return openWorkingDevice (devices); };
        watch = std::make_unique<Watch> (devices);

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            headless = std::move (holder); // no screen: it plays without a window
            return;
        }
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            std::move (holder));
        window->setVisible (true);
    }

    void shutdown() override
    {
        watch = nullptr;
        deviceHooks() = {};
        headless = nullptr;
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (headless != nullptr)
            headless->savePluginState();
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // An open chooser or dialog goes first; asked again once it has.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }
        quit();
    }

private:
    // A sound server that goes away and comes back: the app plays on by itself within a second.
    struct Watch : juce::Timer
    {
        explicit Watch (juce::AudioDeviceManager& devices) : watch (devices) { startTimer (500); }
        ~Watch() override { stopTimer(); }
        void timerCallback() override { watch.check(); }
        DeviceWatch watch;
    };

    juce::ApplicationProperties properties;
    std::unique_ptr<Watch> watch;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<juce::StandalonePluginHolder> headless;
};
} // namespace

} // namespace vl::standalone

// The framework's standalone entry point asks for the app here.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new vl::standalone::StandaloneApp(); }
