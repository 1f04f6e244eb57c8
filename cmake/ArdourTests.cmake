# Tests in Ardour 7 itself, headless: ardour7-lua drives sessions with the Dummy backend, the test
# executable prepares them and checks what Ardour shows, saves and exports. They skip (and ctest
# reports them skipped) only where Ardour is not installed; scripts/setup.sh installs it.
add_executable(virl_ardour_tests
    "${CMAKE_SOURCE_DIR}/tests/ardour/ArdourTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/ardour/ArdourLaneOutputsTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/ardour/ArdourMidiOutTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/ardour/ArdourSession.cpp")
target_include_directories(virl_ardour_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests/host")
target_link_libraries(virl_ardour_tests PRIVATE virl_host GTest::gtest GTest::gtest_main)
target_compile_definitions(virl_ardour_tests PRIVATE
    VIRL_LV2_DIR="${CMAKE_BINARY_DIR}/Virl_artefacts/${CMAKE_BUILD_TYPE}/LV2"
    VIRL_VST3_BUNDLE="${CMAKE_BINARY_DIR}/Virl_artefacts/${CMAKE_BUILD_TYPE}/VST3/VIRL.vst3"
    VIRL_LV2URI="${VIRL_LV2URI}"
    VIRL_RENDER_TOOL="$<TARGET_FILE:virl-render>"
    VIRL_ARDOUR_SCRIPT="${CMAKE_SOURCE_DIR}/tests/ardour/session.lua")
add_dependencies(virl_ardour_tests Virl_LV2 Virl_VST3 virl-render)
gtest_discover_tests(virl_ardour_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 600 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
