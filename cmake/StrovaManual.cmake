# strova_manual_page(TARGET NAME DESCRIPTION): TARGET's manual page, made
# from its --help text and TARGET.h2m beside it, so that the two never
# differ; built as TARGET-manual into TARGET.1.
find_program(HELP2MAN help2man REQUIRED)
function(strova_manual_page target description)
    set(page "${CMAKE_CURRENT_BINARY_DIR}/${target}.1")
    set(include "${CMAKE_CURRENT_SOURCE_DIR}/${target}.h2m")
    add_custom_command(
        OUTPUT "${page}"
        COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
                "${HELP2MAN}" --no-info --section 1 --name "${description}"
                --include "${include}" --output "${page}" "$<TARGET_FILE:${target}>"
        DEPENDS ${target} "${include}"
        VERBATIM)
    add_custom_target(${target}-manual ALL DEPENDS "${page}")
endfunction()
