// The timed options (transport changes, notes, MIDI, parameter changes) as the render plan's events.
#pragma once

#include "render/Options.h"

#include "host/World.h"

namespace vr
{

/** Fills o.plan's changes, MIDI and parameters; needs the sample rate and the plug-in's parameters.
    False after printing which option was wrong. */
bool buildEvents (Options& o, const vh::PluginDescription& plugin);

} // namespace vr
