# Runs the program as a user does and checks what it prints and returns.
function(expect_exit code)
  execute_process(COMMAND ${KORVALIN} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL ${code})
    message(FATAL_ERROR "korvalin ${ARGN} exited ${rc}, expected ${code}: ${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# The usage text: name and version, an empty line, the usage line, an empty
# line, then the options.
expect_exit(0 -c -h)
string(REPLACE "\n" ";" lines "${out}")
list(GET lines 0 first)
if(NOT first MATCHES "^Korvalin Pro [^ ]+$")
  message(FATAL_ERROR "first usage line is '${first}'")
endif()
string(FIND "${out}" "\n\nusage: \"KVLP\" filename.pdf [options]\n\noptions:\n   -h, --help: display this help\n" at)
if(NOT at GREATER 0)
  message(FATAL_ERROR "usage text does not begin as expected:\n${out}")
endif()
string(FIND "${out}" "   -multivoices n: 0 or 1                        (default 1)\n" at)
if(at LESS 0)
  message(FATAL_ERROR "usage text lacks the multivoices line with its default:\n${out}")
endif()
expect_exit(0 -C --HELP)

# A job with nothing to convert ends with -1 and says nothing.
expect_exit(255 -c)
if(NOT out STREQUAL "")
  message(FATAL_ERROR "korvalin -c printed '${out}'")
endif()

# An unknown export format ends the job with -2 before any PDF is read.
expect_exit(254 -c -format NOPE score.pdf)
if(NOT out MATCHES "Unknown format NOPE")
  message(FATAL_ERROR "no unknown-format message: '${out}'")
endif()

# A PDF that cannot be converted is never reported as success.
expect_exit(255 -c -format NONE missing-score.pdf)

# Without "-c" there is no application to run yet: a message and a failure.
execute_process(COMMAND ${KORVALIN} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0 OR NOT err MATCHES "use -c")
  message(FATAL_ERROR "korvalin without -c exited ${rc}: ${err}")
endif()
