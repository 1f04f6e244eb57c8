# The render tool: a small LV2 host on lilv that plays the built bundle offline.
# Its host code is a library so the integration tests drive the plug-in the same way.
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)
pkg_check_modules(LV2 REQUIRED IMPORTED_TARGET lv2)

file(GLOB VIRL_HOST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/host/*.cpp")
add_library(virl_host STATIC ${VIRL_HOST_SOURCES})
target_include_directories(virl_host PUBLIC "${CMAKE_SOURCE_DIR}/tools")
target_link_libraries(virl_host PUBLIC PkgConfig::LILV PkgConfig::LV2)

# The presets' names come from the plug-in's own table, written out at build time: the render tool
# hosts the plug-in through LV2 only and links none of its code.
add_executable(virl-preset-table "${CMAKE_SOURCE_DIR}/tools/preset-table/main.cpp")
virl_link_shared_code(virl-preset-table)
set(VIRL_PRESET_TABLE "${CMAKE_BINARY_DIR}/generated/render/PresetTable.inc")
add_custom_command(OUTPUT "${VIRL_PRESET_TABLE}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/generated/render"
    COMMAND virl-preset-table "${VIRL_PRESET_TABLE}"
    DEPENDS virl-preset-table
    COMMENT "Writing the presets' names for the render tool")

file(GLOB VIRL_RENDER_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/render/*.cpp")
add_executable(virl-render ${VIRL_RENDER_SOURCES} "${VIRL_PRESET_TABLE}")
target_include_directories(virl-render PRIVATE "${CMAKE_BINARY_DIR}/generated")
target_link_libraries(virl-render PRIVATE virl_host)
target_compile_definitions(virl-render PRIVATE VIRL_LV2URI="${VIRL_LV2URI}")

# Many instances in one process, for benchmarks/many-instances.sh.
add_executable(virl-many "${CMAKE_SOURCE_DIR}/tools/many/main.cpp" "${CMAKE_SOURCE_DIR}/tools/render/Presets.cpp"
    "${CMAKE_SOURCE_DIR}/tools/render/Measure.cpp" "${CMAKE_SOURCE_DIR}/tools/render/Numbers.cpp" "${VIRL_PRESET_TABLE}")
target_include_directories(virl-many PRIVATE "${CMAKE_BINARY_DIR}/generated")
target_link_libraries(virl-many PRIVATE virl_host)
target_compile_definitions(virl-many PRIVATE VIRL_LV2URI="${VIRL_LV2URI}")

# Plays the sibling instrument's part of the shared ring: writes a tone into one channel, or leaves
# a saved sound for HÄMTA VALMA.
add_executable(ringla-demo "${CMAKE_SOURCE_DIR}/tools/ringla-demo/main.cpp")
target_link_libraries(ringla-demo PRIVATE virl_core)

# Hours of a session played offline through the LV2 binary with random host actions.
add_executable(virl-soak "${CMAKE_SOURCE_DIR}/tools/soak/main.cpp")
target_link_libraries(virl-soak PRIVATE virl_host)
target_compile_definitions(virl-soak PRIVATE VIRL_LV2URI="${VIRL_LV2URI}")
