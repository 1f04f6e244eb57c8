// What --list-ports and --list-params print.
#pragma once

#include "host/World.h"

namespace vr
{

void listPorts (const vh::PluginDescription& d);
void listParameters (const vh::PluginDescription& d);

} // namespace vr
