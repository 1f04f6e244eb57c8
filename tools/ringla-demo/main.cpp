// ringla-demo: plays the sibling's side of the shared ring, writing a sine into one channel in real time.
//
//   ringla-demo [channel 1..4] [seconds] [hertz]
//   ringla-demo --save [seconds] [hertz]
//
// Creates ~/.config/Trevlor/Ringlan/ringlan.ring when missing, maps it shared and writes 10 ms blocks
// at 48 kHz, so a running VIRL with SPÖKE-KÄLLA on VALMA and that channel hears the tone.
// With --save it instead leaves a short plucked phrase as VALMA's last saved sound
// (~/.config/Trevlor/Ringlan/valma-senaste.wav), which HÄMTA VALMA chops into the ghost box.
#include "family/RingLayout.h"
#include "family/RingWriter.h"
#include "family/ValmaSound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
double argument (int argc, char** argv, int i, double fallback) { return argc > i ? std::atof (argv[i]) : fallback; }

// A phrase of plucks, one every quarter second on a minor pentatonic above hertz: clear attacks, so
// the chopper finds one chip per note.
int savePhrase (const char* home, double seconds, double hertz)
{
    constexpr int rate = 48000;
    constexpr double noteSeconds = 0.25;
    constexpr int steps[] = { 0, 3, 5, 7, 10, 12 };
    const auto frames = static_cast<std::size_t> (std::max (0.0, seconds) * rate);
    std::vector<float> left (frames), right (frames);
    unsigned state = 12345;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    const auto noteFrames = static_cast<std::size_t> (noteSeconds * rate);
    for (std::size_t start = 0; start < frames; start += noteFrames)
    {
        const double f = hertz * std::pow (2.0, steps[next() % 6] / 12.0);
        const double width = 0.2 + 0.6 * (next() % 100) / 100.0;
        for (std::size_t i = 0; i < noteFrames && start + i < frames; ++i)
        {
            const double t = static_cast<double> (i) / rate;
            const double click = i < 96 ? ((next() >> 8) % 2000 / 1000.0 - 1.0) * (1.0 - i / 96.0) * 0.4 : 0.0;
            const double tone = std::sin (2.0 * std::numbers::pi * f * t) * std::exp (-t / 0.08);
            const double shimmer = std::sin (2.0 * std::numbers::pi * f * 2.01 * t) * std::exp (-t / 0.03);
            left[start + i] = static_cast<float> (0.6 * (tone + 0.3 * shimmer) + click);
            right[start + i] = static_cast<float> (0.6 * (tone + 0.3 * width * shimmer) + click);
        }
    }
    const auto path = gv::valmaSoundPath (home);
    if (! gv::writeValmaSound (path, left, right, rate))
        return std::fprintf (stderr, "cannot write %s\n", path.c_str()), 1;
    std::printf ("saved %.1f s of plucks around %.0f Hz as %s\n", seconds, hertz, path.c_str());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && std::string_view (argv[1]) == "--save")
    {
        const char* home = std::getenv ("HOME");
        if (home == nullptr)
            return std::fprintf (stderr, "HOME is not set\n"), 1;
        return savePhrase (home, argument (argc, argv, 2, 8.0), argument (argc, argv, 3, 220.0));
    }

    const int channel = gv::ringChannelFor (static_cast<float> (argument (argc, argv, 1, 1.0)));
    const double seconds = argument (argc, argv, 2, 10.0);
    const double hertz = argument (argc, argv, 3, 220.0);

    const char* home = std::getenv ("HOME");
    if (home == nullptr)
        return std::fprintf (stderr, "HOME is not set\n"), 1;
    const auto path = gv::ringFilePath (home);
    if (! gv::prepareRingFile (path))
        return std::fprintf (stderr, "cannot create %s\n", path.c_str()), 1;

    const int fd = ::open (path.c_str(), O_RDWR);
    void* mapped = fd < 0 ? MAP_FAILED : ::mmap (nullptr, gv::ringFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return std::fprintf (stderr, "cannot map %s\n", path.c_str()), 1;
    const std::span<std::byte> file (static_cast<std::byte*> (mapped), gv::ringFileBytes);
    gv::stampRing (file);

    gv::RingWriter writer (file, channel);
    std::printf ("writing %.0f Hz into channel %d of %s for %.1f s\n", hertz, channel + 1, path.c_str(), seconds);

    constexpr int block = 480; // 10 ms at the ring's 48 kHz
    std::vector<float> left (block), right (block);
    const auto blocks = static_cast<long> (seconds * gv::ringSampleRate / block);
    const auto start = std::chrono::steady_clock::now();
    double phase = 0.0;
    for (long b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            left[static_cast<std::size_t> (i)] = right[static_cast<std::size_t> (i)] =
                0.5f * static_cast<float> (std::sin (phase));
            phase = std::fmod (phase + 2.0 * std::numbers::pi * hertz / gv::ringSampleRate, 2.0 * std::numbers::pi);
        }
        writer.write (left, right, gv::ringNowMs());
        std::this_thread::sleep_until (start + std::chrono::milliseconds ((b + 1) * 10));
    }

    std::printf ("done: %llu frames written in all\n",
                 static_cast<unsigned long long> (gv::ringFramesWritten (file, channel)));
    ::munmap (mapped, gv::ringFileBytes);
    ::close (fd);
    return 0;
}
