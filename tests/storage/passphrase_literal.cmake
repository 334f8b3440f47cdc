# Checks that a header passphrase with quotes and backslashes reaches the
# program byte for byte: the generated header is compiled and its bytes
# printed. Run with -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=...
include("${SOURCE_DIR}/cmake/StrovaLiteral.cmake")
set(passphrase "a\"b\\c\\\"d\\\\e?f")
strova_cxx_string_literal(STROVA_HEADER_PASSPHRASE_LITERAL "${passphrase}")
file(MAKE_DIRECTORY "${WORK_DIR}")
configure_file("${SOURCE_DIR}/src/storage/headerpassphrase.h.in" "${WORK_DIR}/headerpassphrase.h" @ONLY)
file(WRITE "${WORK_DIR}/print.cpp" [=[
#include "headerpassphrase.h"
#include <cstdio>
int main()
{
    for (const char* c = kHeaderPassphrase; *c; ++c)
        std::printf("%02x", static_cast<unsigned char>(*c));
}
]=])
execute_process(COMMAND "${CXX}" -std=c++20 -o "${WORK_DIR}/print" "${WORK_DIR}/print.cpp"
                RESULT_VARIABLE built ERROR_VARIABLE errors)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "the generated header does not compile: ${errors}")
endif()
execute_process(COMMAND "${WORK_DIR}/print" OUTPUT_VARIABLE printed)
string(HEX "${passphrase}" expected)
if(NOT printed STREQUAL expected)
    message(FATAL_ERROR "the passphrase changed on its way: ${printed} instead of ${expected}")
endif()
