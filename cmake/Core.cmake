# The instrument's core: the engine, patterns, material, the family library and the DSP steps they
# share, without JUCE.
# The plug-in, its window, the tests, benchmarks and tools link it; it includes and links nothing
# of theirs, so the arrows between the folders point one way and the build shows it.

# Family files that are JUCE components or write files through JUCE: they belong to the plug-in
# library, not to the core.
set(VIRL_FAMILY_JUCE_SIDE "GuldExport|GuldTimeline|DragOutButton")

set(VIRL_CORE_FOLDERS dsp engine patterns material family)
set(VIRL_CORE_SOURCES "")
set(VIRL_CORE_FILES "")
foreach(folder ${VIRL_CORE_FOLDERS})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.h")
    list(APPEND VIRL_CORE_SOURCES ${sources})
    list(APPEND VIRL_CORE_FILES ${sources} ${headers})
endforeach()
list(FILTER VIRL_CORE_SOURCES EXCLUDE REGEX "/family/(${VIRL_FAMILY_JUCE_SIDE})\\.cpp$")
list(FILTER VIRL_CORE_FILES EXCLUDE REGEX "/family/(${VIRL_FAMILY_JUCE_SIDE})\\.(cpp|h)$")
if(VIRL_SKIP_SOURCES)
    list(FILTER VIRL_CORE_SOURCES EXCLUDE REGEX "${VIRL_SKIP_SOURCES}")
endif()

# The arrows, checked where a compiler would not notice: a core file that includes the framework,
# the plug-in or the window stops the build here.
foreach(file ${VIRL_CORE_FILES})
    file(STRINGS "${file}" wrong REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](juce_|JuceHeader|plugin/|editor/)")
    if(wrong)
        file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${file}")
        message(FATAL_ERROR "${shown} is part of the core and must not include the framework, plugin/ or editor/: ${wrong}")
    endif()
endforeach()

# The arrows inside the core: dsp/ is the floor, the steps the engine and the material share, and
# includes none of them; material/ makes what the engine plays and never reaches up into it.
set(VIRL_CORE_BELOW_dsp engine patterns material family)
set(VIRL_CORE_BELOW_material engine)
foreach(file ${VIRL_CORE_FILES})
    file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${file}")
    string(REGEX REPLACE "/.*" "" folder "${shown}")
    if(VIRL_CORE_BELOW_${folder})
        list(JOIN VIRL_CORE_BELOW_${folder} "|" above)
        list(JOIN VIRL_CORE_BELOW_${folder} "/, " named)
        file(STRINGS "${file}" wrong REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${above})/")
        if(wrong)
            message(FATAL_ERROR "${shown} is in ${folder}/, which must not include ${named}/: ${wrong}")
        endif()
    endif()
endforeach()

add_library(virl_core STATIC ${VIRL_CORE_SOURCES})
target_include_directories(virl_core PUBLIC "${CMAKE_SOURCE_DIR}")
target_compile_features(virl_core PUBLIC cxx_std_20)

# The lane loop and the pitch search's lag loop have a plain build and an AVX2 build chosen at run
# time (dsp/SimdPath), so the library still runs on any x86-64. Both must give the same bits:
# neither may contract into FMA.
set_source_files_properties("${CMAKE_SOURCE_DIR}/engine/LaneLoop.cpp" "${CMAKE_SOURCE_DIR}/engine/LaneChannels.cpp"
    PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
set_source_files_properties("${CMAKE_SOURCE_DIR}/engine/LaneLoopAvx2.cpp"
    "${CMAKE_SOURCE_DIR}/material/PitchLagsAvx2.cpp"
    PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off")
set_source_files_properties("${CMAKE_SOURCE_DIR}/material/PitchLags.cpp" PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
