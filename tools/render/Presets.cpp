// VIRL's presets as the render tool knows them: listed, found by number or name, and applied
// through LV2 state as a host applies a preset.
#include "render/Presets.h"

#include "render/Numbers.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace vr
{
namespace
{

/** Lower case for ASCII and the Latin-1 letters in UTF-8 (Å Ä Ö É ...), enough for the names. */
std::string folded (const std::string& text)
{
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i)
    {
        auto& c = reinterpret_cast<unsigned char&> (out[i]);
        if (c >= 'A' && c <= 'Z')
            c = (unsigned char) (c + 32);
        else if (c == 0xc3 && i + 1 < out.size())
        {
            auto& next = reinterpret_cast<unsigned char&> (out[++i]);
            if (next >= 0x80 && next <= 0x9e && next != 0x97) // À..Þ but ×
                next = (unsigned char) (next + 0x20);
        }
    }
    // "DUB / Ånga" and "DUB/Ånga" are the same name.
    out.erase (std::remove (out.begin(), out.end(), ' '), out.end());
    return out;
}

/** Edits (in bytes) from a to b. */
size_t edits (const std::string& a, const std::string& b)
{
    std::vector<size_t> row (b.size() + 1);
    std::iota (row.begin(), row.end(), size_t { 0 });
    for (size_t i = 1; i <= a.size(); ++i)
    {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
        {
            const size_t above = row[j];
            row[j] = std::min ({ row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row.back();
}

/** How far a typed name is from a preset's: the edits (in bytes) from one to the other, less the
    start they share, since a name is mostly mistyped towards its end. */
size_t distance (const std::string& a, const std::string& b)
{
    size_t shared = 0;
    while (shared < a.size() && shared < b.size() && a[shared] == b[shared])
        ++shared;
    const size_t n = edits (a, b);
    return n - std::min (n, shared);
}

/** Every way a preset may be named on the command line. */
std::vector<std::string> namesOf (const PresetName& p)
{
    std::vector<std::string> names { p.name, p.nameEnglish, std::string (p.family) + "/" + p.name,
                                     std::string (p.familyEnglish) + "/" + p.nameEnglish };
    return names;
}

std::string shown (int index)
{
    const auto& p = presetNames()[(size_t) index];
    return std::to_string (index + 1) + " " + p.family + "/" + p.name;
}

} // namespace

const std::vector<PresetName>& presetNames()
{
    static const std::vector<PresetName> names {
#include "render/PresetTable.inc"
    };
    return names;
}

void listPresets()
{
    const auto& list = presetNames();
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& p = list[i];
        std::string family = p.family, name = p.name;
        if (family != p.familyEnglish)
            family += std::string (" (") + p.familyEnglish + ")";
        if (name != p.nameEnglish)
            name += std::string (" (") + p.nameEnglish + ")";
        std::printf ("%2zu  %-20s %s\n", i + 1, family.c_str(), name.c_str());
    }
}

std::optional<int> findPreset (const std::string& text, std::string& error)
{
    const auto& list = presetNames();
    int64_t number = 0;
    if (parseInt (text, number, 1, (int64_t) list.size()))
        return (int) number - 1;

    const auto wanted = folded (text);
    std::vector<std::pair<size_t, int>> closest; // (distance, index)
    for (int i = 0; i < (int) list.size(); ++i)
    {
        size_t best = SIZE_MAX;
        for (const auto& name : namesOf (list[(size_t) i]))
        {
            const auto candidate = folded (name);
            if (candidate == wanted)
                return i;
            best = std::min (best, distance (wanted, candidate));
        }
        closest.push_back ({ best, i });
    }
    std::stable_sort (closest.begin(), closest.end());
    error = "no preset is named \"" + text + "\"; the closest are ";
    for (size_t k = 0; k < 3 && k < closest.size(); ++k)
        error += (k == 0 ? "" : ", ") + shown (closest[k].second);
    error += " (see --list-presets)";
    return std::nullopt;
}

std::string presetState (const std::string& pluginUri, int index)
{
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
           "<urn:virl-render:preset>\n"
           "\ta pset:Preset ;\n"
           "\tlv2:appliesTo <"
        + pluginUri + "> ;\n\tstate:state [ <" + pluginUri + ":Program> \"" + std::to_string (index)
        + "\"^^xsd:int ] .\n";
}

} // namespace vr
