# The window in a real LV2 host: jalv.gtk3 under Xvfb with a headless JACK server, clicked by
# xdotool; then the standalone app on the same server. Skipped (exit 77) where those programs are
# missing; serial, because it times the scrolling.
add_test(NAME editor_in_jalv
    COMMAND bash "${CMAKE_SOURCE_DIR}/tools/editor-check/editor-check.sh"
            --lv2 "${CMAKE_BINARY_DIR}/Virl_artefacts/${CMAKE_BUILD_TYPE}/LV2"
            --standalone "${CMAKE_BINARY_DIR}/Virl_artefacts/${CMAKE_BUILD_TYPE}/Standalone/VIRL"
            --out "${CMAKE_BINARY_DIR}/editor-check")
set_tests_properties(editor_in_jalv PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 420 RUN_SERIAL TRUE)
