# strova_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One QtTest executable per unit, registered with CTest under its own name.
function(strova_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    add_test(NAME ${name} COMMAND ${name})
    # No test meets the machine's own buses: a desktop's services (a portal,
    # a keyring, logind) would answer differently on every machine. Tests
    # that play such a service start a private bus of their own.
    set(no_bus "unix:path=${CMAKE_BINARY_DIR}/tests/no-such-bus")
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;STROVA_PROGRAM_DIR=${STROVA_PROGRAM_DIR};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;DBUS_SESSION_BUS_ADDRESS=${no_bus};DBUS_SYSTEM_BUS_ADDRESS=${no_bus}"
        # Nor the desktop the tests happen to run in.
        ENVIRONMENT_MODIFICATION "WAYLAND_DISPLAY=unset:;XDG_SESSION_TYPE=unset:")
endfunction()
