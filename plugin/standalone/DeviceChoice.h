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

// Message thread. Whether the open device plays. A sound server that goes away leaves its device in
// place, closed: the framework still lists it as the current one.
bool soundComesOut (juce::AudioDeviceManager& devices);

// Message thread: the app checks now and then. A device that played and stopped by itself (its sound
// server went away) is closed, and opened again as it was as soon as that works; TRY AGAIN stays for
// a device that never opened and for looking elsewhere.
class DeviceWatch
{
public:
    explicit DeviceWatch (juce::AudioDeviceManager& d) : devices (d) {}

    void check();
    // A device went away and is being waited for.
    bool waiting() const { return lost; }

private:
    juce::AudioDeviceManager& devices;
    bool played = false, lost = false;
    juce::String lostType;
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;
};

// Set by the standalone app while its window lives; inside a host nobody sets them and the window
// says nothing about devices. Message thread.
struct DeviceHooks
{
    std::function<bool()> isOpen;   // a device plays
    std::function<bool()> tryAgain; // looks again, after the user started a server or plugged a card in
};
DeviceHooks& deviceHooks();

} // namespace vl::standalone
