// The standalone app's audio output: finding a device that opens, and telling the window when none does.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace vl::standalone
{

// Message thread. When devices has no open device, tries the default output of each device type in
// the framework's order (ALSA, then JACK), then every other output of each type, until one opens.
// True when a device is open afterwards. The one that opened is kept as the user's choice, so the
// next start finds it.
bool openWorkingDevice (juce::AudioDeviceManager& devices);

// Set by the standalone app while its window lives; inside a host nobody sets them and the window
// says nothing about devices. Message thread.
struct DeviceHooks
{
    std::function<bool()> isOpen;   // a device plays
    std::function<bool()> tryAgain; // looks again, after the user started a server or plugged a card in
};
DeviceHooks& deviceHooks();

} // namespace vl::standalone
