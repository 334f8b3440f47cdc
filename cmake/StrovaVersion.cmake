# strova_version_info(<target> DESCRIPTION <text>)
# Writes the ten version strings into the ELF section .strova_version of the
# target, where TVersionInfo reads them back from the file.
function(strova_version_info target)
    cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
    get_target_property(type ${target} TYPE)
    get_target_property(output ${target} OUTPUT_NAME)
    if(NOT output)
        set(output ${target})
    endif()
    if(type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
        set(output "${output}.so")
    endif()
    set(pairs
        "CompanyName" "Strova"
        "FileDescription" "${ARG_DESCRIPTION}"
        "FileVersion" "${PROJECT_VERSION}.0"
        "InternalName" "${target}"
        "LegalCopyright" "Copyright (C) 2026 the Strova developers"
        "LegalTradeMark" ""
        "OriginalFileName" "${output}"
        "ProductName" "Strova"
        "ProductVersion" "${PROJECT_VERSION}"
        "Comments" "A safe for personal records")
    set(literal "")
    foreach(part IN LISTS pairs)
        # One literal per part: a digit after an escaped NUL would join it.
        string(APPEND literal "\"${part}\" \"\\0\" ")
    endforeach()
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp")
    file(GENERATE OUTPUT "${source}" CONTENT
"// Generated: the version strings of ${output}.
__attribute__((section(\".strova_version\"), used))
static const char kStrovaVersion[] = ${literal};
")
    target_sources(${target} PRIVATE "${source}")
endfunction()
