// Picking a working audio output for the standalone app.
#include "plugin/standalone/DeviceChoice.h"

namespace vl::standalone
{

namespace
{
bool tryOutput (juce::AudioDeviceManager& devices, const juce::String& name)
{
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = name;
    setup.inputDeviceName = {}; // the instrument takes no audio in
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.useDefaultOutputChannels = true;
    setup.sampleRate = 0.0; // the device's own rate and block size: the ones it is sure to take
    setup.bufferSize = 0;
    return devices.setAudioDeviceSetup (setup, true).isEmpty() && devices.getCurrentAudioDevice() != nullptr;
}
} // namespace

bool soundComesOut (juce::AudioDeviceManager& devices)
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

void DeviceWatch::check()
{
    if (soundComesOut (devices))
    {
        played = true;
        lost = false;
        return;
    }
    if (! lost && played && devices.getCurrentAudioDevice() != nullptr)
    {
        lost = true;
        lostType = devices.getCurrentAudioDeviceType();
        lostSetup = devices.getAudioDeviceSetup();
        devices.closeAudioDevice();
    }
    if (! lost || devices.getCurrentAudioDevice() != nullptr)
        return;
    // The server that comes back lists its outputs anew: the framework's list is from before.
    if (devices.getCurrentAudioDeviceType() != lostType)
        devices.setCurrentAudioDeviceType (lostType, false);
    if (auto* type = devices.getCurrentDeviceTypeObject())
        type->scanForDevices();
    devices.setAudioDeviceSetup (lostSetup, false);
    lost = ! soundComesOut (devices);
}

bool openWorkingDevice (juce::AudioDeviceManager& devices)
{
    if (soundComesOut (devices))
        return true;
    // A device whose server went away is still listed as open: it goes first.
    devices.closeAudioDevice();

    juce::StringArray types;
    for (auto* type : devices.getAvailableDeviceTypes())
        types.add (type->getTypeName());

    // Every type's default before any other output: the default is where the user's sound server
    // listens (JACK's system ports, PipeWire's ALSA default), a second card's raw outputs are not.
    for (const auto& typeName : types)
    {
        // Switching type opens that type's default output at once.
        devices.setCurrentAudioDeviceType (typeName, true);
        if (devices.getCurrentAudioDevice() != nullptr)
            return true;
    }
    for (const auto& typeName : types)
    {
        devices.setCurrentAudioDeviceType (typeName, true);
        if (devices.getCurrentAudioDevice() != nullptr)
            return true;
        auto* type = devices.getCurrentDeviceTypeObject();
        if (type == nullptr || type->getTypeName() != typeName)
            continue;
        type->scanForDevices();
        for (const auto& name : type->getDeviceNames (false))
            if (tryOutput (devices, name))
                return true;
    }
    return false;
}

DeviceHooks& deviceHooks()
{
    static DeviceHooks hooks;
    return hooks;
}

} // namespace vl::standalone
