# libFuzzer targets for the saved state and the file readers. Configure a separate build folder with
# clang and -fsanitize=address,fuzzer-no-link (scripts/fuzz.sh does) so the whole library is instrumented.
foreach(name StateFuzz FileFuzz)
    add_executable(virl_${name} "${CMAKE_SOURCE_DIR}/tests/fuzz/${name}.cpp")
    virl_link_shared_code(virl_${name})
    target_link_options(virl_${name} PRIVATE -fsanitize=fuzzer,address)
    target_compile_options(virl_${name} PRIVATE -fsanitize=fuzzer,address)
endforeach()

# Small valid files of every readable kind, the file fuzzer's starting corpus.
add_executable(virl_FileSeeds "${CMAKE_SOURCE_DIR}/tests/fuzz/FileSeeds.cpp" "${CMAKE_SOURCE_DIR}/tests/support/AudioFixtures.cpp")
virl_link_shared_code(virl_FileSeeds)
target_include_directories(virl_FileSeeds PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
target_link_options(virl_FileSeeds PRIVATE -fsanitize=address)
target_compile_definitions(virl_FileSeeds PRIVATE VIRL_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")

# States saved by real instances, the state fuzzer's starting corpus.
add_executable(virl_StateSeeds "${CMAKE_SOURCE_DIR}/tests/fuzz/StateSeeds.cpp")
virl_link_shared_code(virl_StateSeeds)
target_link_options(virl_StateSeeds PRIVATE -fsanitize=address)
