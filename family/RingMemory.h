// Memory for the recorder's long ring: mapped from the system and committed page by page off the
// audio thread, so the thread that writes it never stops for the kernel to clear a fresh page.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace gv
{

class RingMemory
{
public:
    RingMemory() = default;
    ~RingMemory() { release(); }
    RingMemory (const RingMemory&) = delete;
    RingMemory& operator= (const RingMemory&) = delete;

    // Message thread, nobody reading or writing: maps bytes of zeroed memory (nothing committed
    // yet); false, with nothing held, when the system refuses.
    bool map (std::size_t bytes);
    void release();

    void* data() const { return base; }
    std::size_t size() const { return length; }

    // Any thread but the audio thread, never two at once: commits up to maxBytes more, in order
    // from the start, without changing what the memory holds (a writer may be using the part
    // already committed). Returns true while some is left.
    bool commitSome (std::size_t maxBytes);

    // Any thread: bytes from the start known to be committed.
    std::size_t committed() const { return done.load (std::memory_order_acquire); }

private:
    void* base = nullptr;
    std::size_t length = 0;
    std::atomic<std::size_t> done { 0 };
};

// Bytes the system can still give without swapping (MemAvailable), or 0 when it cannot tell.
std::uint64_t availableMemory();

} // namespace gv
