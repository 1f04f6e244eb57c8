// Golden fingerprints: FNV-1a over raw bytes, and the switch that prints fresh values when a change
// to the pinned behaviour is intended (VIRL_PRINT_GOLDEN=1, then paste what it prints).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace virltest
{

template <typename Word, Word offset, Word prime>
struct BasicFingerprint
{
    Word value = offset;

    void add (const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (std::size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * prime;
    }

    // Plain records only: their bytes are their value (no padding in the ones fingerprinted).
    template <typename T>
    void addValue (const T& v)
    {
        static_assert (std::is_trivially_copyable_v<T>);
        add (&v, sizeof v);
    }
};

using Fingerprint32 = BasicFingerprint<std::uint32_t, 0x811c9dc5u, 0x01000193u>;
using Fingerprint64 = BasicFingerprint<std::uint64_t, 0xcbf29ce484222325ull, 0x100000001b3ull>;

inline bool printGolden()
{
    const char* flag = std::getenv ("VIRL_PRINT_GOLDEN");
    return flag != nullptr && std::strcmp (flag, "1") == 0;
}

// Compares, or prints the value in a form to paste when VIRL_PRINT_GOLDEN=1.
inline void expectGolden (const char* name, std::uint64_t expected, std::uint64_t actual)
{
    if (printGolden())
    {
        std::printf ("%s = 0x%016llxull\n", name, (unsigned long long) actual);
        return;
    }
    EXPECT_EQ (actual, expected) << name << " changed: if intended, run with VIRL_PRINT_GOLDEN=1 and paste";
}

} // namespace virltest
