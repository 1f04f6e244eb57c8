#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers: every unit and host test with AddressSanitizer and
# UndefinedBehaviorSanitizer, the suites where threads meet with ThreadSanitizer. Each has its own
# build folder (build-asan, build-tsan); ccache makes a second run quick.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

here="$PWD"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# JUCE's LV2 helper loads the plug-in at build time and exits with its singletons alive: no leak
# report while building.
ASAN_OPTIONS=detect_leaks=0 VIRL_BUILD_DIR=build-asan \
    VIRL_CMAKE_ARGS="-DVIRL_SANITIZE=address,undefined -DVIRL_BENCHMARKS=OFF" \
    bash scripts/build.sh virl_tests virl_host_tests
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0" \
    ctest --test-dir build-asan --output-on-failure -j2 --timeout 1800

# The suites where the audio thread, the message thread, the timer and the pool meet.
threaded='AudioThread.*:RadioFixture.*:GhostFixture.*:GhostRing.*:Egen.*:Robustness.*:Hosts/BankLifetime.*'
threaded+=':Presets.*:PresetFixture.*:PresetRace.*:State.*:ProcessorFixture.*:EngineFixture.*:RingFile.*'
threaded+=':Panel.*:PlayingWindow.*:TimelineFixture.*:BankChange.*:GuldLength.*'
threaded+=':JobThread.*:Closing.*:Ring/RingInOtherHands.*:Files/NotAFileInTheLibrary.*'
threaded+=':ExportFile.*'
VIRL_BUILD_DIR=build-tsan VIRL_CMAKE_ARGS="-DVIRL_SANITIZE=thread -DVIRL_BENCHMARKS=OFF -DVIRL_TESTS=ON" \
    bash scripts/build.sh virl_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/sanitizers/tsan.supp" \
    build-tsan/virl_tests --gtest_filter="$threaded"
echo "virl: sanitizers clean"
