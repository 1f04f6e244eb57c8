// Turning a stretch of the GULD recording into files: a 24-bit WAV, or a MIDI file with a track per lane.
#pragma once

#include "family/GuldRecorder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace gv
{

struct ExportRequest
{
    std::uint64_t start = 0; // recorder positions, start < end
    std::uint64_t end = 0;
    juce::String productName = "VIRL";
    juce::File folder; // where the file goes; guldFolder() for the user's music folder
    juce::Time when = juce::Time::getCurrentTime();
};

// ~/Music (or XDG_MUSIC_DIR from the user's dirs file) / Trevlor / <product> GULD.
juce::File guldFolder (const juce::String& productName);

// "<product> GULD 2026-12-10 00.06.37.wav": the name an export asks for. An export never replaces a
// file: when the name is taken it ends in " (2)", " (3)" … before the extension.
juce::File exportFile (const ExportRequest& request, const char* extension);

// How an export reaches the recording: runs read with the recorder held still (not resized) for a
// moment. An export asks for it once per slice of a second or so, never for the whole selection,
// so whoever waits to resize the recorder waits no longer than one slice.
using RecorderAccess = std::function<void (const std::function<void (const GuldRecorder&)>& read)>;

// An export as a thread runs it: stop is set when whoever owns the thread closes, and recording
// reaches the recorder for as long as its owner lets it (afterwards it reads nothing).
using ExportJob = std::function<void (const std::atomic<bool>& stop, const RecorderAccess& recording)>;

enum class ExportProblem
{
    none,
    nothingToWrite, // an empty selection, or no hit in it for MIDI
    couldNotWrite,  // no folder, a full disk, no memory, or the recording changed underneath
    stopped         // asked to stop (the plug-in closes)
};

struct ExportResult
{
    juce::File file; // File() unless problem is none
    ExportProblem problem = ExportProblem::none;
};

// Any thread but the audio thread. Streams the selection to the file in slices; a failure leaves
// no file behind, and every earlier file untouched. The oldest frames the writer may be
// overwriting are left out. stop, when given, is looked at between slices.
ExportResult exportWav (const RecorderAccess& access, const ExportRequest& request,
                        const std::atomic<bool>* stop = nullptr);

// Any thread but the audio thread. laneName(i) names track i + 1.
ExportResult exportMidi (const RecorderAccess& access, const ExportRequest& request,
                         const std::function<juce::String (int)>& laneName, int laneCount = 8);

// The same, reading the recorder directly (nothing resizes it meanwhile): the written file, or File().
juce::File exportWav (const GuldRecorder& recorder, const ExportRequest& request);
juce::File exportMidi (const GuldRecorder& recorder, const ExportRequest& request,
                       const std::function<juce::String (int)>& laneName, int laneCount = 8);

// "Sparad: " and the file's name, for the editor's status line (translated on display).
juce::String savedMessage (const juce::File& file);

// Opens the saved file's folder (or the folder itself) in the desktop's file manager, if it has one.
void revealSaved (const juce::File& file);

} // namespace gv
