#include "family/GuldExport.h"

#include "family/ExportFile.h"
#include "family/RevealFolder.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace gv
{

namespace
{
constexpr int ticksPerQuarter = 960;
constexpr double ticksPerSixteenth = 240.0;
constexpr int bitsPerSample = 24;
constexpr std::uint64_t bytesPerFrame = 2 * bitsPerSample / 8;

// XDG_MUSIC_DIR="$HOME/Music" in ~/.config/user-dirs.dirs, as the desktop's own dialogs read it.
juce::File musicFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto dirs = home.getChildFile (".config/user-dirs.dirs");
    juce::StringArray lines;
    if (dirs.existsAsFile())
        dirs.readLines (lines);
    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();
        if (! trimmed.startsWith ("XDG_MUSIC_DIR="))
            continue;
        auto value = trimmed.fromFirstOccurrenceOf ("=", false, false).unquoted();
        value = value.replace ("$HOME", home.getFullPathName());
        // A folder named but never made is not the user's music folder: fall back, don't create it.
        if (juce::File::isAbsolutePath (value) && juce::File (value).isDirectory())
            return juce::File (value);
    }
    return home.getChildFile ("Music");
}

// Frames per slice: about a third of a second, copied under the recorder's guard.
constexpr int sliceFrames = 16384;
// The writer moves on while an export runs; a selection reaching back to the oldest frames starts
// this much later, so the first slices are not overwritten before they are read.
constexpr double overwriteMarginSeconds = 2.0;

struct Recording
{
    std::uint64_t capacity = 0, written = 0, oldest = 0;
    double rate = 0.0;
};

Recording recordingNow (const RecorderAccess& access)
{
    Recording now;
    access ([&] (const GuldRecorder& r) {
        const auto held = r.window();
        now.written = held.end;
        now.oldest = held.begin;
        now.capacity = r.capacity();
        now.rate = r.sampleRate();
    });
    return now;
}

enum class SliceCopy
{
    copied,
    overwritten, // the writer got there first, or did so during the copy
    changed      // the recording started afresh (a new sample rate)
};

// Copies frames [from, from + n) into slice. oldest receives the first frame still held.
SliceCopy copySlice (const GuldRecorder& r, const Recording& at, std::uint64_t from, int n,
                     juce::AudioBuffer<float>& slice, std::uint64_t& oldest)
{
    const auto held = r.window();
    oldest = held.begin;
    if (r.sampleRate() != at.rate || held.end < at.written)
        return SliceCopy::changed;
    return r.readFrames (from, n, slice.getWritePointer (0), slice.getWritePointer (1)) ? SliceCopy::copied
                                                                                         : SliceCopy::overwritten;
}

RecorderAccess directAccess (const GuldRecorder& recorder)
{
    return [&recorder] (const std::function<void (const GuldRecorder&)>& read) { read (recorder); };
}

ExportResult failed (ExportProblem problem) { return { juce::File(), problem }; }

// The finished file under the name asked for, or that name with " (2)", " (3)" … when an earlier
// export took it: two exports within one second are two files.
ExportResult keep (const juce::TemporaryFile& temp, const juce::File& wanted)
{
    const auto kept = moveToFreshName (temp.getFile().getFullPathName().toStdString(),
                                       wanted.getParentDirectory().getFullPathName().toStdString(),
                                       wanted.getFileNameWithoutExtension().toStdString(),
                                       wanted.getFileExtension().toStdString());
    if (kept.empty())
        return failed (ExportProblem::couldNotWrite);
    return { juce::File (juce::String::fromUTF8 (kept.c_str())), ExportProblem::none };
}

ExportResult writeWav (const RecorderAccess& access, const ExportRequest& request, const std::atomic<bool>* stop)
{
    const auto at = recordingNow (access);
    if (at.capacity == 0 || at.rate <= 0.0)
        return failed (ExportProblem::nothingToWrite);
    std::uint64_t from = std::max (request.start, at.oldest);
    const auto to = std::min (request.end, at.written);
    if (from >= to)
        return failed (ExportProblem::nothingToWrite);

    if (! request.folder.createDirectory())
        return failed (ExportProblem::couldNotWrite);
    // Written aside and renamed when complete: a failed export never leaves a partial file
    // under the name the user is shown.
    const auto file = exportFile (request, ".wav");
    juce::TemporaryFile temp (file);
    auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile(), 32768);
    if (! stream->openedOk())
        return failed (ExportProblem::couldNotWrite);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), at.rate, 2, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return failed (ExportProblem::couldNotWrite);
    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> slice (2, sliceFrames);
    for (auto pos = from; pos < to;)
    {
        if (stop != nullptr && stop->load (std::memory_order_relaxed))
            return failed (ExportProblem::stopped);
        const int n = (int) std::min<std::uint64_t> ((std::uint64_t) sliceFrames, to - pos);
        auto copied = SliceCopy::changed;
        std::uint64_t oldest = 0;
        access ([&] (const GuldRecorder& r) { copied = copySlice (r, at, pos, n, slice, oldest); });
        if (copied == SliceCopy::overwritten && pos == from)
        {
            // A selection reaching back to the oldest frames while the writer moves on: it starts
            // a little later, ahead of the writer, before anything is written.
            const auto margin =
                std::min<std::uint64_t> (at.capacity / 8, (std::uint64_t) (overwriteMarginSeconds * at.rate));
            from = pos = std::max (pos + 1, oldest + margin);
            if (from >= to)
                return failed (ExportProblem::nothingToWrite);
            continue;
        }
        if (copied != SliceCopy::copied || ! writer->writeFromAudioSampleBuffer (slice, 0, n))
            return failed (ExportProblem::couldNotWrite);
        pos += (std::uint64_t) n;
    }
    writer.reset(); // writes the header's sizes, flushes and closes the stream
    // Closing writes the last data and then the header, and a full disk goes unreported there: what
    // the header declares must be what the file holds.
    if (! wavIsWhole (temp.getFile().getFullPathName().toStdString(), (to - from) * bytesPerFrame))
        return failed (ExportProblem::couldNotWrite);
    return keep (temp, file);
}

// A meta event from its raw bytes: FF, type, length (variable-length), data.
juce::MidiMessage meta (int type, const void* data, int size)
{
    juce::MemoryBlock bytes;
    bytes.append ("\xff", 1);
    const auto typeByte = (juce::uint8) type;
    bytes.append (&typeByte, 1);
    juce::uint8 length[4];
    int n = 0;
    for (auto v = (juce::uint32) size;; v >>= 7)
    {
        length[n++] = (juce::uint8) (v & 0x7f);
        if (v < 0x80)
            break;
    }
    for (int i = n - 1; i >= 0; --i)
    {
        const auto b = (juce::uint8) (length[i] | (i > 0 ? 0x80 : 0));
        bytes.append (&b, 1);
    }
    bytes.append (data, (size_t) size);
    return juce::MidiMessage (bytes.getData(), (int) bytes.getSize());
}
} // namespace

juce::File guldFolder (const juce::String& productName)
{
    return musicFolder().getChildFile ("Trevlor").getChildFile (productName + " GULD");
}

juce::File exportFile (const ExportRequest& request, const char* extension)
{
    return request.folder.getChildFile (request.productName + " GULD " + request.when.formatted ("%Y-%m-%d %H.%M.%S")
                                        + extension);
}

ExportResult exportWav (const RecorderAccess& access, const ExportRequest& request, const std::atomic<bool>* stop)
{
    // A selection of twenty minutes, a disk that fills up, memory that runs out: every failure
    // ends in an answer, never in an exception the caller's thread would swallow.
    try
    {
        return writeWav (access, request, stop);
    }
    catch (const std::exception&)
    {
        return failed (ExportProblem::couldNotWrite);
    }
}

namespace
{
struct Hits
{
    std::vector<HitEvent> events; // oldest first
    double bpm = 120.0, rate = 0.0;
};

Hits copyHits (const RecorderAccess& access)
{
    Hits hits;
    access ([&] (const GuldRecorder& r) {
        const auto count = r.eventCount();
        const auto ring = r.events();
        if (ring.empty())
            return;
        const auto first = count > ring.size() ? count - ring.size() : 0;
        hits.events.reserve ((size_t) (count - first));
        for (auto k = first; k < count; ++k)
            hits.events.push_back (ring[(size_t) (k % ring.size())]);
        // The writer fills the slot of the oldest hit before it counts the new one, and may have
        // gone on while these were copied: hits whose slots it may have reached are left out.
        const auto now = r.eventCount() + 1;
        if (now > first + ring.size())
            hits.events.erase (hits.events.begin(),
                               hits.events.begin() + (std::ptrdiff_t) std::min<std::uint64_t> (
                                   now - ring.size() - first, hits.events.size()));
        hits.bpm = r.bpm.load();
        hits.rate = r.sampleRate();
    });
    return hits;
}

ExportResult writeMidi (const RecorderAccess& access, const ExportRequest& request,
                        const std::function<juce::String (int)>& laneName, int laneCount)
{
    // The hits are copied out under the guard; the file is made and written outside it.
    const auto hits = copyHits (access);
    if (hits.events.empty() || hits.rate <= 0.0)
        return failed (ExportProblem::nothingToWrite);

    const double bpm = hits.bpm;
    const double ticksPerFrame = ticksPerQuarter * bpm / 60.0 / hits.rate;

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);

    juce::MidiMessageSequence tempoTrack;
    const auto micros = (juce::uint32) (60000000.0 / bpm);
    const juce::uint8 tempo[] = { (juce::uint8) (micros >> 16), (juce::uint8) (micros >> 8), (juce::uint8) micros };
    const juce::uint8 signature[] = { 4, 2, 1, 0x60 };
    tempoTrack.addEvent (meta (0x51, tempo, 3), 0.0);
    tempoTrack.addEvent (meta (0x58, signature, 4), 0.0);
    midi.addTrack (tempoTrack);

    int notes = 0;
    for (int lane = 0; lane < laneCount; ++lane)
    {
        juce::MidiMessageSequence track;
        const auto name = laneName (lane).toStdString();
        track.addEvent (meta (0x03, name.data(), (int) name.size()), 0.0);
        for (const auto& e : hits.events)
        {
            if (e.lane != lane || e.position < request.start || e.position >= request.end)
                continue;
            const double on = (double) (e.position - request.start) * ticksPerFrame;
            const double length = std::max (30.0, e.length * ticksPerSixteenth * 0.9);
            const int channel = lane % 16 + 1;
            track.addEvent (
                juce::MidiMessage::noteOn (channel, e.note & 0x7f, (juce::uint8) std::min<int> (127, e.velocity)), on);
            track.addEvent (juce::MidiMessage::noteOff (channel, e.note & 0x7f, (juce::uint8) 0), on + length);
            ++notes;
        }
        track.updateMatchedPairs();
        midi.addTrack (track);
    }
    if (notes == 0)
        return failed (ExportProblem::nothingToWrite);

    if (! request.folder.createDirectory())
        return failed (ExportProblem::couldNotWrite);
    const auto file = exportFile (request, ".mid");
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream stream (temp.getFile(), 16384);
        if (! stream.openedOk() || ! midi.writeTo (stream, 1))
            return failed (ExportProblem::couldNotWrite);
        stream.flush();
        if (! stream.getStatus().wasOk())
            return failed (ExportProblem::couldNotWrite);
    }
    // A write cut short by a full disk is no error to the stream: the chunks must fill the file.
    if (! midiIsWhole (temp.getFile().getFullPathName().toStdString()))
        return failed (ExportProblem::couldNotWrite);
    return keep (temp, file);
}
} // namespace

ExportResult exportMidi (const RecorderAccess& access, const ExportRequest& request,
                         const std::function<juce::String (int)>& laneName, int laneCount)
{
    try
    {
        return writeMidi (access, request, laneName, laneCount);
    }
    catch (const std::exception&)
    {
        return failed (ExportProblem::couldNotWrite);
    }
}

juce::File exportWav (const GuldRecorder& recorder, const ExportRequest& request)
{
    return exportWav (directAccess (recorder), request).file;
}

juce::File exportMidi (const GuldRecorder& recorder, const ExportRequest& request,
                       const std::function<juce::String (int)>& laneName, int laneCount)
{
    return exportMidi (directAccess (recorder), request, laneName, laneCount).file;
}

juce::String savedMessage (const juce::File& file) { return "Sparad: " + file.getFileName(); }

void revealSaved (const juce::File& file)
{
    // Not startAsProcess: without xdg-open it falls through to web browsers.
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    if (folder.isDirectory())
        revealFolder (folder.getFullPathName().toStdString());
}

} // namespace gv
