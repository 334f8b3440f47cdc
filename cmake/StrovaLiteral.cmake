# strova_cxx_string_literal(<out-var> <text>)
# The body of a C++ string literal that holds <text> exactly: backslashes and
# double quotes escaped, so that no value can change what the literal says.
function(strova_cxx_string_literal out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
