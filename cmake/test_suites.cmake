# Run once a test program is linked (cmake -P): lists its GoogleTest cases
# and writes the CTest file that registers one test per suite, each running
# its suite's cases in one process. A process per case spent more time
# starting the sanitizers than running the case.
#
#   -DPROGRAM=test program      -DLABEL=folder label (every test carries it)
#   -DWORKING_DIRECTORY=folder  -DTESTS_FILE=CTest file written
#   -DCASES_FILE=every case that must run, "Suite.Case" a line
#   -DRESULTS=folder of the GoogleTest XML reports, one per suite
#
# A suite's test is named "label:Suite"; a failing case still names itself
# in the output ("[  FAILED  ] Suite.Case"). Disabled cases and suites are
# listed by GoogleTest but never run, so they are not registered.

execute_process(COMMAND ${PROGRAM} --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 120)
if(NOT result EQUAL 0)
  file(REMOVE ${TESTS_FILE} ${CASES_FILE})
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${errors}${listing}")
endif()

# Parameter comments ("  # GetParam() = ...") may hold any character,
# including the ";" and "[" that CMake lists treat specially.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[;[]" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(cases "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite ${CMAKE_MATCH_1})
    if(suite MATCHES "^DISABLED_")
      set(suite "")
    else()
      list(APPEND suites ${suite})
    endif()
  elseif(suite AND line MATCHES "^  ([^ ]+)$")
    set(case ${CMAKE_MATCH_1})
    if(NOT case MATCHES "^DISABLED_")
      string(APPEND cases "${suite}.${case}\n")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(script "")
foreach(suite IN LISTS suites)
  set(name "${LABEL}:${suite}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==]"
    " [==[--gtest_output=xml:${RESULTS}/${suite}.xml]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${LABEL}]==]"
    " WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
endforeach()
file(WRITE ${TESTS_FILE} "${script}")
file(WRITE ${CASES_FILE} "${cases}")
