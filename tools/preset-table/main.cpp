// Writes the presets' numbers, families and names in both languages as a C++ table for the render
// tool, which hosts the plug-in through LV2 and so cannot ask it for them.
// Usage: virl-preset-table OUTPUT.inc
#include "editor/language/Sprak.h"
#include "plugin/Presets.h"

#include <cstdio>
#include <string>

namespace
{

std::string english (const juce::String& swedish)
{
    const auto& words = sprak::karta();
    const auto found = words.find (std::string_view (swedish.toRawUTF8()));
    return found != words.end() ? std::string (found->second) : swedish.toStdString();
}

std::string quoted (const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: virl-preset-table OUTPUT.inc\n");
        return 2;
    }
    std::string table =
        "// Made by virl-preset-table from plugin/Presets.cpp and the editor's word list; do not edit.\n";
    for (const auto& p : vl::presets())
        table += "{ " + quoted (p.family.toStdString()) + ", " + quoted (english (p.family)) + ", "
            + quoted (p.name.toStdString()) + ", " + quoted (english (p.name)) + " },\n";
    // Written only when it changed, so the render tool is not rebuilt for nothing.
    std::string old;
    if (std::FILE* in = std::fopen (argv[1], "rb"))
    {
        char buffer[4096];
        while (const auto n = std::fread (buffer, 1, sizeof buffer, in))
            old.append (buffer, n);
        std::fclose (in);
    }
    if (old == table)
        return 0;
    std::FILE* out = std::fopen (argv[1], "wb");
    if (out == nullptr || std::fwrite (table.data(), 1, table.size(), out) != table.size() || std::fclose (out) != 0)
    {
        std::fprintf (stderr, "virl-preset-table: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
