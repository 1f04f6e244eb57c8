// VIRL_TEST_SIMD_PATH=plain or =avx2 runs the whole test program on that build of the engine's wide
// loops, so the golden fingerprints can be checked on each (see cmake/Tests.cmake). On a processor
// without AVX2 the avx2 run skips every test instead of passing on the plain path.
#include "dsp/SimdPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

class SimdPathFromEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const char* wanted = std::getenv ("VIRL_TEST_SIMD_PATH");
        if (wanted == nullptr || *wanted == '\0')
            return;
        const std::string name = wanted;
        ASSERT_TRUE (name == "plain" || name == "avx2") << "VIRL_TEST_SIMD_PATH is plain or avx2, not " << name;
        const auto path = name == "avx2" ? vl::SimdPath::avx2 : vl::SimdPath::plain;
        if (! vl::useSimdPath (path))
            GTEST_SKIP() << "this processor has no AVX2";
        std::printf ("running on the %s path\n", name.c_str());
    }
};

[[maybe_unused]] const auto* const registered = testing::AddGlobalTestEnvironment (new SimdPathFromEnvironment);

} // namespace
