#include "family/RingMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels answer EINVAL and are handled below
#endif

namespace gv
{

namespace
{
std::size_t pageSize()
{
    static const auto size = (std::size_t) std::max (4096L, ::sysconf (_SC_PAGESIZE));
    return size;
}
} // namespace

bool RingMemory::map (std::size_t bytes)
{
    release();
    if (bytes == 0)
        return true;
    void* p = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    ::madvise (p, bytes, MADV_HUGEPAGE); // advice only: fewer, larger pages to commit
    base = p;
    length = bytes;
    done.store (0, std::memory_order_release);
    return true;
}

void RingMemory::release()
{
    if (base != nullptr)
        ::munmap (base, length);
    base = nullptr;
    length = 0;
    done.store (0, std::memory_order_release);
}

bool RingMemory::commitSome (std::size_t maxBytes)
{
    const auto from = done.load (std::memory_order_relaxed);
    if (base == nullptr || from >= length)
        return false;
    const auto page = pageSize();
    const auto step = std::max (page, maxBytes / page * page);
    const auto count = std::min (step, length - from);
    auto* start = static_cast<char*> (base) + from;

    // Commits the pages as a write would, leaving their contents alone.
    if (::madvise (start, count, MADV_POPULATE_WRITE) != 0)
    {
        if (errno != EINVAL)
            return false; // out of memory: the writer will fault the rest in as it goes
        // An older kernel: an atomic add of nothing is a write that cannot change a sample.
        for (std::size_t at = 0; at < count; at += page)
            __atomic_fetch_add (start + at, (char) 0, __ATOMIC_RELAXED);
    }
    done.store (from + count, std::memory_order_release);
    return from + count < length;
}

std::uint64_t availableMemory()
{
    std::ifstream meminfo ("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:")
            return kib * 1024;
    return 0;
}

} // namespace gv
