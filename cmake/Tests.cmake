# Unit tests link the plug-in's shared-code library, so JUCE is compiled once per build folder.
# Host tests load the built LV2 bundle through lilv, as a DAW would.
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB VIRL_UNIT_TESTS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/unit/*.cpp")
if(VIRL_SKIP_SOURCES)
    list(FILTER VIRL_UNIT_TESTS EXCLUDE REGEX "${VIRL_SKIP_SOURCES}")
endif()
add_executable(virl_tests ${VIRL_UNIT_TESTS} "${CMAKE_SOURCE_DIR}/tests/support/AudioFixtures.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/AudioThreadAudit.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/SimdPathFromEnvironment.cpp")
virl_link_shared_code(virl_tests)
target_include_directories(virl_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
target_link_libraries(virl_tests PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
# The HÄMTA VALMA tests fetch a sound the demo tool saved, as a user's sibling would leave it.
target_compile_definitions(virl_tests PRIVATE VIRL_RINGLA_DEMO="$<TARGET_FILE:ringla-demo>"
    VIRL_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
add_dependencies(virl_tests ringla-demo)
# Cases are named by what they are; without NO_PRETTY_VALUES ctest would add each case's value to
# its name, for a record its raw bytes, pointers included, which change from run to run.
gtest_discover_tests(virl_tests DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES TIMEOUT 600)

# The engine's wide loops have a plain and an AVX2 build that must give the same bits: the golden
# fingerprints and the lane channels' tests run once on each. Under the sanitizers, which look at
# memory rather than bits, the plain build alone: the tests above already run the one the machine picks.
set(VIRL_SIMD_PATHS plain avx2)
if(VIRL_SANITIZE)
    set(VIRL_SIMD_PATHS plain)
endif()
foreach(path ${VIRL_SIMD_PATHS})
    add_test(NAME SimdPath.${path} COMMAND virl_tests "--gtest_filter=*InstrumentGolden*:*LaneChannels*")
    set_tests_properties(SimdPath.${path} PROPERTIES ENVIRONMENT "VIRL_TEST_SIMD_PATH=${path}" TIMEOUT 600
        SKIP_REGULAR_EXPRESSION "this processor has no AVX2")
endforeach()

file(GLOB VIRL_HOST_TESTS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/host/*.cpp")
if(VIRL_HOST_TESTS)
    # The audit stands in for malloc and the blocking calls of the whole process, so it sees the
    # plug-in's own calls once lilv has loaded it.
    add_executable(virl_host_tests ${VIRL_HOST_TESTS} "${CMAKE_SOURCE_DIR}/tests/support/AudioThreadAudit.cpp")
    target_include_directories(virl_host_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
    # virl_core for the master chain the stems are checked through; the executable exports none of
    # it, so the loaded plug-in keeps its own.
    target_link_libraries(virl_host_tests PRIVATE virl_host virl_core GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
    target_compile_definitions(virl_host_tests PRIVATE
        VIRL_LV2_DIR="${CMAKE_BINARY_DIR}/Virl_artefacts/${CMAKE_BUILD_TYPE}/LV2"
        VIRL_LV2URI="${VIRL_LV2URI}"
        VIRL_RENDER_TOOL="$<TARGET_FILE:virl-render>")
    add_dependencies(virl_host_tests Virl_LV2 virl-render virl-soak virl_worker_probe)

    # A small plug-in that schedules work on every run, to test the host's worker against.
    set(VIRL_WORKER_PROBE_DIR "${CMAKE_BINARY_DIR}/test-bundles/worker-probe.lv2")
    add_library(virl_worker_probe MODULE "${CMAKE_SOURCE_DIR}/tests/host/worker-probe/WorkerProbe.cpp")
    target_link_libraries(virl_worker_probe PRIVATE PkgConfig::LV2)
    set_target_properties(virl_worker_probe PROPERTIES PREFIX "" OUTPUT_NAME worker-probe
        LIBRARY_OUTPUT_DIRECTORY "${VIRL_WORKER_PROBE_DIR}")
    configure_file("${CMAKE_SOURCE_DIR}/tests/host/worker-probe/manifest.ttl" "${VIRL_WORKER_PROBE_DIR}/manifest.ttl"
        COPYONLY)
    target_compile_definitions(virl_host_tests PRIVATE VIRL_WORKER_PROBE_DIR="${VIRL_WORKER_PROBE_DIR}")
    gtest_discover_tests(virl_host_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 600)

    # An hour of a session through the LV2 binary, offline: about a minute here. Under the
    # sanitizers, whose shadow memory makes the resident size meaningless, ten minutes without a limit.
    if(VIRL_SANITIZE)
        set(VIRL_SOAK_ARGS --minutes 10)
    else()
        set(VIRL_SOAK_ARGS --minutes 60 --rss-limit-mb 600)
    endif()
    add_test(NAME soak_session COMMAND virl-soak --bundle "${CMAKE_BINARY_DIR}/Virl_artefacts/${CMAKE_BUILD_TYPE}/LV2/VIRL.lv2"
        ${VIRL_SOAK_ARGS} --seed 1 --quiet --mp3 "${CMAKE_SOURCE_DIR}/tests/fixtures/drum-loop.mp3")
    set_tests_properties(soak_session PROPERTIES TIMEOUT 1200)
endif()
