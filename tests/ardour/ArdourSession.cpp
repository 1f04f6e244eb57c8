// Runs headless Ardour 7 sessions with VIRL for the Ardour tests, and reads what Ardour saved and exported.
#include "ArdourSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace virltest
{
namespace
{

// Debian's Ardour 7 keeps its helper programs and libraries here; ardour7-lua sets the same path.
const std::string ardourLibDir = "/usr/lib/ardour7";
const std::string sessionName = "virl"; // session.lua names every session so

std::string quoted (const std::string& s) { return "'" + s + "'"; }

const std::string base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::optional<std::string> decodeBase64 (const std::string& text)
{
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text)
    {
        if (c == '=' || c == '\n' || c == '\r' || c == ' ')
            continue;
        const auto value = base64Alphabet.find (c);
        if (value == std::string::npos)
            return std::nullopt;
        bits = (bits << 6) | (uint32_t) value;
        if ((count += 6) >= 8)
        {
            count -= 8;
            out += (char) ((bits >> count) & 0xffu);
        }
    }
    return out;
}

std::string encodeBase64 (const std::string& bytes)
{
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3)
    {
        const uint32_t v =
            ((uint32_t) (uint8_t) bytes[i] << 16) | ((uint32_t) (uint8_t) bytes[i + 1] << 8) | (uint8_t) bytes[i + 2];
        for (int k = 3; k >= 0; --k)
            out += base64Alphabet[(v >> (6 * k)) & 63u];
    }
    if (const auto rest = bytes.size() - i; rest > 0)
    {
        uint32_t v = (uint32_t) (uint8_t) bytes[i] << 16;
        if (rest == 2)
            v |= (uint32_t) (uint8_t) bytes[i + 1] << 8;
        out += base64Alphabet[(v >> 18) & 63u];
        out += base64Alphabet[(v >> 12) & 63u];
        out += rest == 2 ? base64Alphabet[(v >> 6) & 63u] : '=';
        out += '=';
    }
    return out;
}

// Where the VIRL insert's element starts in the session file, and its id.
struct Insert
{
    size_t at = std::string::npos;
    std::string id;
};

Insert findInsert (const std::string& session, const std::string& format)
{
    const auto type = format == "LV2" ? "type=\"lv2\"" : "type=\"vst3\"";
    for (size_t at = session.find ("<Processor id=\""); at != std::string::npos;
         at = session.find ("<Processor id=\"", at + 1))
    {
        const auto tagEnd = session.find ('>', at);
        const auto tag = session.substr (at, tagEnd - at);
        if (tag.find ("name=\"VIRL\"") != std::string::npos && tag.find (type) != std::string::npos)
        {
            const auto idStart = at + std::strlen ("<Processor id=\"");
            return { at, session.substr (idStart, session.find ('"', idStart) - idStart) };
        }
    }
    return {};
}

std::string sessionFile (const std::string& sessionDir) { return sessionDir + "/" + sessionName + ".ardour"; }

// The LV2 state file Ardour saved last for the insert.
std::optional<std::string> lv2StateFile (const std::string& sessionDir)
{
    const auto session = readBytes (sessionFile (sessionDir));
    const auto insert = findInsert (session, "LV2");
    if (insert.at == std::string::npos)
        return std::nullopt;
    const auto key = std::string ("state-dir=\"");
    const auto at = session.find (key, insert.at);
    if (at == std::string::npos || session.find ("</Processor>", insert.at) < at)
        return std::nullopt;
    const auto dir = session.substr (at + key.size(), session.find ('"', at + key.size()) - at - key.size());
    return sessionDir + "/plugins/" + insert.id + "/" + dir + "/state.ttl";
}

// The VST3 chunk's base64 text in the session file: its position and length.
std::optional<std::pair<size_t, size_t>> vst3ChunkText (const std::string& session)
{
    const auto insert = findInsert (session, "VST3");
    if (insert.at == std::string::npos)
        return std::nullopt;
    const auto open = session.find ("<chunk>", insert.at);
    const auto close = session.find ("</chunk>", open);
    if (open == std::string::npos || close == std::string::npos || session.find ("</Processor>", insert.at) < open)
        return std::nullopt;
    return std::pair { open + 7, close - open - 7 };
}

// JUCE's binary XML inside a state: "VC2!", a 32-bit length, the text. Its position and length.
std::optional<std::pair<size_t, size_t>> juceXmlIn (const std::string& bytes)
{
    const auto at = bytes.find ("VC2!");
    if (at == std::string::npos || at + 8 > bytes.size())
        return std::nullopt;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
        size |= (uint32_t) (uint8_t) bytes[at + 4 + (size_t) i] << (8 * i);
    if (at + 8 + size > bytes.size())
        return std::nullopt;
    // The length counts the terminating zero byte.
    return std::pair { at + 8, (size_t) size - (size > 0 && bytes[at + 8 + size - 1] == '\0' ? 1 : 0) };
}

uint64_t readLittle (const std::string& bytes, size_t at, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= (uint64_t) (uint8_t) bytes[at + (size_t) i] << (8 * i);
    return value;
}

void writeLittle (std::string& bytes, size_t at, int width, uint64_t value)
{
    for (int i = 0; i < width; ++i)
        bytes[at + (size_t) i] = (char) ((value >> (8 * i)) & 0xffu);
}

// Ardour keeps a VST3 plug-in's state as a preset file: "VST3", a version, the class id and the
// offset of a list at its end that names each chunk ("Comp" for the component) with its offset
// and size. The component is what JUCE saves: the XML document as binary XML first, then JUCE's own
// private data. This is the chunk with the document replaced and every offset and size after it moved.
std::optional<std::string> withVst3Xml (std::string chunk, const std::string& xml)
{
    constexpr size_t listOffsetAt = 40, entryBytes = 20;
    if (chunk.size() < listOffsetAt + 8 || chunk.compare (0, 4, "VST3") != 0)
        return std::nullopt;
    const auto listAt = (size_t) readLittle (chunk, listOffsetAt, 8);
    if (listAt + 8 > chunk.size() || chunk.compare (listAt, 4, "List") != 0)
        return std::nullopt;
    const auto entries = (size_t) readLittle (chunk, listAt + 4, 4);
    if (listAt + 8 + entries * entryBytes > chunk.size())
        return std::nullopt;
    std::optional<size_t> component;
    for (size_t e = 0; e < entries; ++e)
        if (chunk.compare (listAt + 8 + e * entryBytes, 4, "Comp") == 0)
            component = e;
    if (! component)
        return std::nullopt;
    const auto componentEntry = listAt + 8 + *component * entryBytes;
    const auto componentAt = (size_t) readLittle (chunk, componentEntry + 4, 8);
    if (componentAt + 8 > listAt || chunk.compare (componentAt, 4, "VC2!") != 0)
        return std::nullopt;
    const auto oldBlock = 8 + (size_t) readLittle (chunk, componentAt + 4, 4);

    std::string block = "VC2!" + std::string (4, '\0') + xml + '\0';
    writeLittle (block, 4, 4, xml.size() + 1);
    const auto growth = (int64_t) block.size() - (int64_t) oldBlock;
    chunk.replace (componentAt, oldBlock, block);
    const auto movedListAt = (size_t) ((int64_t) listAt + growth);
    writeLittle (chunk, listOffsetAt, 8, movedListAt);
    for (size_t e = 0; e < entries; ++e)
    {
        const auto entry = movedListAt + 8 + e * entryBytes;
        const auto offset = readLittle (chunk, entry + 4, 8);
        if (offset > componentAt)
            writeLittle (chunk, entry + 4, 8, (uint64_t) ((int64_t) offset + growth));
    }
    const auto entry = movedListAt + 8 + *component * entryBytes;
    writeLittle (chunk, entry + 12, 8, (uint64_t) ((int64_t) readLittle (chunk, entry + 12, 8) + growth));
    return chunk;
}

} // namespace

std::optional<std::string> ardourMissing()
{
    if (runCommand ("command -v ardour7-lua").first != 0)
        return "Ardour 7 (ardour7-lua) is not installed; scripts/setup.sh installs Debian's ardour";
    return std::nullopt;
}

ArdourHome::ArdourHome()
{
    std::filesystem::create_directories (dir.file (".config/ardour7/export"));
    std::filesystem::create_directories (dir.file (".cache"));
    std::filesystem::create_directories (dir.file (".local/share"));
    // The Dummy backend runs without a sound card, but Ardour only offers it when told to.
    writeText (dir.file (".config/ardour7/config"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Ardour>\n  <Config>\n"
               "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n"
               "  </Config>\n</Ardour>\n");
    // The test's own export preset: exact 24-bit samples, no dither, no loudness analysis.
    const auto scripts = std::filesystem::path (VIRL_ARDOUR_SCRIPT).parent_path();
    for (const auto* name : { "virl-test.format", "virl-test.preset" })
        std::filesystem::copy_file (scripts / name, dir.file (std::string (".config/ardour7/export/") + name),
                                    std::filesystem::copy_options::overwrite_existing);
}

std::string ArdourHome::environment() const
{
    // The folders at their default places below HOME: ardour7-lua looks for its plug-in cache in
    // ~/.cache whatever XDG_CACHE_HOME says, while the scanner writes where XDG_CACHE_HOME points.
    return "HOME=" + quoted (dir.path) + " XDG_CONFIG_HOME=" + quoted (dir.file (".config"))
        + " XDG_CACHE_HOME=" + quoted (dir.file (".cache")) + " XDG_DATA_HOME=" + quoted (dir.file (".local/share"))
        + " LV2_PATH=" + quoted (lv2Dir);
}

bool ArdourHome::installVst3 (std::string& error)
{
    // Ardour's own scan of ~/.vst3, which the GUI runs on request and ardour7-lua never does: it
    // only reads the scan's cache.
    const auto target = dir.file (".vst3");
    std::filesystem::create_directories (target);
    const auto [copied, copyOutput] = runCommand ("cp -r " + quoted (VIRL_VST3_BUNDLE) + " " + quoted (target));
    if (copied != 0)
    {
        error = "could not copy the VST3 bundle: " + copyOutput;
        return false;
    }
    const auto bundle = target + "/" + std::filesystem::path (VIRL_VST3_BUNDLE).filename().string();
    // The scanner stamps its cache with whole seconds, and Ardour ignores a cache older than the
    // module: a bundle copied within the same second would never count as scanned.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::minutes (1);
    std::filesystem::last_write_time (bundle, past);
    for (const auto& entry : std::filesystem::recursive_directory_iterator (bundle))
        std::filesystem::last_write_time (entry.path(), past);
    const auto [status, output] =
        runCommand (environment() + " LD_LIBRARY_PATH=" + quoted (ardourLibDir) + " timeout 120 "
                    + quoted (ardourLibDir + "/ardour-vst3-scanner") + " -f " + quoted (bundle));
    if (status != 0)
        error = "ardour-vst3-scanner failed:\n" + output;
    return status == 0;
}

bool ArdourRun::done() const { return status == 0 && ! first ("done").empty(); }

std::vector<std::string> ArdourRun::first (const std::string& key) const
{
    for (const auto& line : lines)
        if (! line.empty() && line.front() == key)
            return line;
    return {};
}

namespace
{

// Where the script's "virl KEY<tab>…" line starts in a line of Ardour's output. Ardour's own
// threads write to the same pipe, and one of them may leave a line unfinished just before the
// script prints (a midnam parser error did: "…midnam:1: virl done").
std::size_t scriptLineStart (const std::string& line)
{
    for (auto at = line.find ("virl "); at != std::string::npos; at = line.find ("virl ", at + 1))
    {
        if (at > 0 && line[at - 1] != ' ')
            continue;
        auto end = at + 5;
        while (end < line.size() && ((line[end] >= 'a' && line[end] <= 'z') || line[end] == '-' || line[end] == '.'
                                     || (line[end] >= '0' && line[end] <= '9')))
            ++end;
        if (end > at + 5 && (end == line.size() || line[end] == '\t'))
            return at;
    }
    return std::string::npos;
}

ArdourRun runOnce (const ArdourHome& home, const std::string& sessionDir, const std::string& format,
                   const std::string& steps, const std::string& exportPath, double exportSeconds)
{
    const auto command = home.environment() + " VIRL_SESSION=" + quoted (sessionDir) + " VIRL_FORMAT=" + format
        + " VIRL_STEPS=" + quoted (steps) + " VIRL_EXPORT=" + quoted (exportPath) + " VIRL_EXPORT_SECONDS="
        + std::to_string (exportSeconds) + " timeout 180 ardour7-lua " + quoted (VIRL_ARDOUR_SCRIPT);
    ArdourRun run;
    std::tie (run.status, run.output) = runCommand (command);
    std::istringstream in (run.output);
    for (std::string line; std::getline (in, line);)
    {
        const auto at = scriptLineStart (line);
        if (at == std::string::npos)
            continue;
        std::vector<std::string> fields;
        std::istringstream parts (line.substr (at + 5));
        for (std::string field; std::getline (parts, field, '\t');)
            fields.push_back (field);
        run.lines.push_back (std::move (fields));
    }
    return run;
}

// Ardour 7.3 sometimes frees its export graph twice when an export ends (glibc aborts in
// ExportGraphBuilder::reset on the engine thread), with or without any plug-in in the session.
// When glibc does not catch the double free at once, the damaged heap fails later, in
// Session::destroy as the script closes the session: a segmentation fault in malloc, or a bus
// error when the damaged heap sends a pointer off into an unmapped page.
bool diedInArdoursExport (const ArdourRun& run, const std::string& steps)
{
    constexpr int abortStatus = 128 + 6;
    constexpr int busErrorStatus = 128 + 7;
    constexpr int segfaultStatus = 128 + 11;
    return (run.status == abortStatus || run.status == busErrorStatus || run.status == segfaultStatus)
           && steps.find ("export") != std::string::npos;
}

} // namespace

ArdourRun runArdour (const ArdourHome& home, const std::string& sessionDir, const std::string& format,
                     const std::string& steps, const std::string& exportPath, double exportSeconds)
{
    // The crashes come in bursts while other work shares the machine (five in a row in one
    // suite run, none in twelve alone), so attempts are spaced further and further apart.
    constexpr int attempts = 10;
    const bool makesNew = steps.rfind ("new,", 0) == 0;
    const bool onlyReads = steps.rfind ("open,", 0) == 0 && (steps + ",").find (",save,") == std::string::npos;
    ArdourRun run;
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        // Every attempt starts from the same folder state: a new session is made afresh, an
        // opened one was never saved.
        if (attempt > 1)
            std::this_thread::sleep_for (std::chrono::milliseconds (500 * (attempt - 1)));
        if (attempt > 1 && makesNew)
            std::filesystem::remove_all (sessionDir);
        run = runOnce (home, sessionDir, format, steps, exportPath, exportSeconds);
        run.attempts = attempt;
        if (! diedInArdoursExport (run, steps) || ! (makesNew || onlyReads))
            break;
    }
    return run;
}

std::optional<std::string> savedVirlXml (const std::string& sessionDir, const std::string& format)
{
    if (format == "LV2")
    {
        const auto file = lv2StateFile (sessionDir);
        return file ? stateXml (readBytes (*file)) : std::nullopt;
    }
    const auto session = readBytes (sessionFile (sessionDir));
    const auto text = vst3ChunkText (session);
    const auto chunk = text ? decodeBase64 (session.substr (text->first, text->second)) : std::nullopt;
    const auto xml = chunk ? juceXmlIn (*chunk) : std::nullopt;
    if (! xml)
        return std::nullopt;
    return chunk->substr (xml->first, xml->second);
}

bool replaceSavedVirlXml (const std::string& sessionDir, const std::string& format, const std::string& xml)
{
    if (format == "LV2")
    {
        const auto file = lv2StateFile (sessionDir);
        const auto turtle = file ? withStateXml (readBytes (*file), xml) : std::nullopt;
        if (! turtle)
            return false;
        writeText (*file, *turtle);
        return true;
    }
    auto session = readBytes (sessionFile (sessionDir));
    const auto text = vst3ChunkText (session);
    const auto chunk = text ? decodeBase64 (session.substr (text->first, text->second)) : std::nullopt;
    const auto replaced = chunk ? withVst3Xml (*chunk, xml) : std::nullopt;
    if (! replaced)
        return false;
    session.replace (text->first, text->second, encodeBase64 (*replaced));
    writeText (sessionFile (sessionDir), session);
    return true;
}

std::vector<float> readWavChannel (const std::string& path, int channel, int* sampleRate)
{
    const auto bytes = readBytes (path);
    const auto u16 = [&] (size_t at) {
        return (uint32_t) (uint8_t) bytes[at] | ((uint32_t) (uint8_t) bytes[at + 1] << 8);
    };
    const auto u32 = [&] (size_t at) { return u16 (at) | (u16 (at + 2) << 16); };
    if (bytes.size() < 12 || bytes.compare (0, 4, "RIFF") != 0 || bytes.compare (8, 4, "WAVE") != 0)
        return {};
    int channels = 0, bits = 0, format = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto id = bytes.substr (at, 4);
        const auto size = (size_t) u32 (at + 4);
        const auto body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size())
        {
            format = (int) u16 (body);
            channels = (int) u16 (body + 2);
            if (sampleRate != nullptr)
                *sampleRate = (int) u32 (body + 4);
            bits = (int) u16 (body + 14);
            if (format == 0xfffe && body + 26 <= bytes.size())
                format = (int) u16 (body + 24); // WAVE_FORMAT_EXTENSIBLE: the sub-format's tag
        }
        else if (id == "data" && channels > 0 && channel < channels && format == 1 && (bits == 16 || bits == 24))
        {
            const auto frameBytes = (size_t) channels * (size_t) bits / 8;
            const auto end = std::min (body + size, bytes.size());
            std::vector<float> out;
            for (size_t frame = body; frame + frameBytes <= end; frame += frameBytes)
            {
                const auto at16 = frame + (size_t) channel * (size_t) bits / 8;
                if (bits == 16)
                    out.push_back ((float) (int16_t) u16 (at16) / 32768.0f);
                else
                {
                    const int32_t v = (int32_t) ((u16 (at16) | ((uint32_t) (uint8_t) bytes[at16 + 2] << 16)) << 8) >> 8;
                    out.push_back ((float) v / 8388608.0f);
                }
            }
            return out;
        }
        at = body + size + (size & 1u);
    }
    return {};
}

std::vector<double> kickOnsetSeconds (const std::vector<float>& x, int sampleRate)
{
    const auto block = (size_t) sampleRate / 400;
    constexpr size_t lookBack = 8;
    std::vector<float> peaks;
    for (size_t at = 0; at + block <= x.size(); at += block)
    {
        float peak = 0.0f;
        for (size_t i = at; i < at + block; ++i)
            peak = std::max (peak, std::abs (x[i]));
        peaks.push_back (peak);
    }
    std::vector<double> onsets;
    for (size_t i = 0; i < peaks.size(); ++i)
    {
        float before = 0.0f;
        for (size_t k = i >= lookBack ? i - lookBack : 0; k < i; ++k)
            before = std::max (before, peaks[k]);
        const double t = (double) (i * block) / sampleRate;
        if (peaks[i] > 0.02f && peaks[i] > 2.0f * before && (onsets.empty() || t - onsets.back() > 0.05))
            onsets.push_back (t);
    }
    return onsets;
}

} // namespace virltest
