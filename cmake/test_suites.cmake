# Run once a test program is linked (cmake -P): lists its GoogleTest cases
# and writes the CTest file that registers them, whole suites at a time:
# consecutive suites share one test, and so one process, until it holds
# CASES_PER_TEST cases. Starting a sanitizer process costs about half a
# second, more than most cases take.
#
#   -DPROGRAM=test program      -DLABEL=folder label (every test carries it)
#   -DWORKING_DIRECTORY=folder  -DTESTS_FILE=CTest file written
#   -DCASES_FILE=every case that must run, "Suite.Case" a line
#   -DRESULTS=folder of the GoogleTest XML reports, one per test
#   -DCASES_PER_TEST=cases that close a test (1: one test per suite)
#
# A test is named "label:Suite", or "label:First..Last" for the suites from
# First to Last; a failing case still names itself in the output
# ("[  FAILED  ] Suite.Case"). Disabled cases and suites are listed by
# GoogleTest but never run, so they are not registered.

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
    elseif(NOT DEFINED count_${suite})
      list(APPEND suites ${suite})
      set(count_${suite} 0)
    endif()
  elseif(suite AND line MATCHES "^  ([^ ]+)$")
    set(case ${CMAKE_MATCH_1})
    if(NOT case MATCHES "^DISABLED_")
      string(APPEND cases "${suite}.${case}\n")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endif()
endforeach()
if(NOT CASES_PER_TEST MATCHES "^[1-9][0-9]*$")
  set(CASES_PER_TEST 1)
endif()

set(script "")
function(add_group)
  list(GET group 0 first)
  list(GET group -1 last)
  set(name "${LABEL}:${first}")
  if(NOT first STREQUAL last)
    set(name "${LABEL}:${first}..${last}")
  endif()
  list(TRANSFORM group APPEND ".*")
  string(REPLACE ";" ":" filter "${group}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==]"
    " [==[--gtest_output=xml:${RESULTS}/${first}.xml]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${LABEL}]==]"
    " WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()
set(group "")
set(grouped 0)
foreach(suite IN LISTS suites)
  if(count_${suite} EQUAL 0)
    continue()  # only disabled cases
  endif()
  list(APPEND group ${suite})
  math(EXPR grouped "${grouped} + ${count_${suite}}")
  if(grouped GREATER_EQUAL CASES_PER_TEST)
    add_group()
    set(group "")
    set(grouped 0)
  endif()
endforeach()
if(group)
  add_group()
endif()
file(WRITE ${TESTS_FILE} "${script}")
file(WRITE ${CASES_FILE} "${cases}")
