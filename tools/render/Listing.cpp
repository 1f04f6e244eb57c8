// What --list-ports and --list-params print.
#include "render/Listing.h"

#include <cstdio>

namespace vr
{
namespace
{

// Gives the listing's word for a port type. Any value the switch does not name, unknown included,
// falls through to "unknown".
const char* typeName (vh::PortType type)
{
    switch (type)
    {
        case vh::PortType::audio: return "audio";
        case vh::PortType::control: return "control";
        case vh::PortType::atom: return "atom";
        case vh::PortType::cv: return "cv";
        case vh::PortType::unknown: break;
    }
    return "unknown";
}

} // namespace

void listPorts (const vh::PluginDescription& d)
{
    for (const auto& p : d.ports)
    {
        // One row per port: the index right-aligned in 3 columns, then type, direction and symbol
        // left-aligned in 7, 6 and 14 columns, then the name.
        std::printf ("%3u %-7s %-6s %-14s %s", p.index, typeName (p.type), p.isInput ? "in" : "out", p.symbol.c_str(),
                     p.name.c_str());
        // Only atom ports get the bracket, which shows their minimum buffer size and which of
        // MIDI, time and patch messages they take.
        if (p.type == vh::PortType::atom)
            std::printf ("  [min size %u%s%s%s]", p.minimumSize, p.supportsMidi ? ", midi" : "",
                         p.supportsTime ? ", time" : "", p.supportsPatch ? ", patch" : "");
        if (p.reportsLatency)
            std::printf ("  [latency]");
        std::printf ("\n");
    }
}

void listParameters (const vh::PluginDescription& d)
{
    for (const auto& p : d.parameters)
    {
        // A missing value type is shown as float, the same fallback buildEvents uses, so the
        // listed type matches what --set sends.
        const auto type = p.type.value_or (vh::ValueType::floatValue);
        std::printf ("%3d %-14s %-22s %-5s %g..%g default %g", p.index, p.id.c_str(), p.label.c_str(),
                     type == vh::ValueType::boolValue      ? "bool"
                         : type == vh::ValueType::intValue ? "int"
                                                           : "float",
                     (double) p.minimum, (double) p.maximum, (double) p.defaultValue);
        if (! p.scalePoints.empty())
        {
            std::printf (" {");
            // Scale points follow on the same row as "{value=label, value=label}", with no
            // separator before the first.
            for (size_t i = 0; i < p.scalePoints.size(); ++i)
                std::printf ("%s%g=%s", i == 0 ? "" : ", ", (double) p.scalePoints[i].value,
                             p.scalePoints[i].label.c_str());
            std::printf ("}");
        }
        std::printf ("\n");
    }
}

} // namespace vr
