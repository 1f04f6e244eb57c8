# JUCE 8 comes from a source tree: by default the one scripts/setup.sh unpacks,
# or any JUCE 8 tree given with -DJUCE_DIR=... (other distributions).
set(JUCE_DIR "$ENV{HOME}/.cache/virl/juce-8.0.6" CACHE PATH "JUCE 8 source tree")
if(NOT EXISTS "${JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE tree at ${JUCE_DIR}: run scripts/setup.sh or pass -DJUCE_DIR=<JUCE 8 tree>")
endif()
add_subdirectory("${JUCE_DIR}" juce EXCLUDE_FROM_ALL)

# VIRL's changes to JUCE (cmake/juce-patches) make hosts see true parameter values and types.
# scripts/setup.sh applies them and lists them in the tree; a tree without them still builds.
file(GLOB VIRL_JUCE_PATCHES "${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch")
set(VIRL_JUCE_STAMP "")
if(EXISTS "${JUCE_DIR}/.virl-patches")
    file(READ "${JUCE_DIR}/.virl-patches" VIRL_JUCE_STAMP)
endif()
foreach(patch IN LISTS VIRL_JUCE_PATCHES)
    get_filename_component(name "${patch}" NAME)
    file(SHA256 "${patch}" sum)
    string(FIND "${VIRL_JUCE_STAMP}" "${name} ${sum}" at)
    if(at EQUAL -1)
        message(WARNING "JUCE at ${JUCE_DIR} lacks ${name}: run scripts/setup.sh, or apply it with "
                        "'patch -p1' and add the line \"${name} ${sum}\" to ${JUCE_DIR}/.virl-patches")
    endif()
endforeach()

find_package(PkgConfig REQUIRED)
# Debian's JUCE links the system codecs instead of its bundled copies.
pkg_check_modules(VIRL_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)
