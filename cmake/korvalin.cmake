# One static library per folder, built from every source below it; the
# headers are included by their path from the project root
# ("toolbox/core/memory.h"). A library exports only its own folder: the
# build tree gives each one an include folder holding a link to it at that
# path, so a folder it does not link cannot be included by mistake.
# Sources under a folder's main/ subfolder belong to an executable instead.
function(korvalin_library name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(FILTER sources EXCLUDE REGEX "/${dir}/main/")
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  set(exports ${CMAKE_BINARY_DIR}/exports/${name})
  if(NOT IS_SYMLINK ${exports}/${dir})
    get_filename_component(parent ${exports}/${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${exports}/${dir} SYMBOLIC)
  endif()
  target_include_directories(${name} PUBLIC ${exports})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# One test program per folder; every test carries the folder's label so that
# "ctest -L toolbox_core" runs just that folder's tests. Tests may include
# anything below the project root.
function(korvalin_tests label)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${label}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${label}_tests)
  # korvalin_test_folders (cmake/test_folders.cmake) tells where the
  # fixtures and the build's data are; its header goes in front of every
  # test source.
  target_link_libraries(${label}_tests PRIVATE ${ARGN} korvalin_test_folders GTest::gtest GTest::gtest_main)
  target_include_directories(${label}_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${label}_tests PRIVATE
    -include ${CMAKE_SOURCE_DIR}/tests/support/test_folders.h)
  # In the sanitizers' tree the test sources compile unoptimised, in half
  # the time: the work they check runs in the libraries, which keep -O1.
  if(KORVALIN_SANITIZE)
    target_compile_options(${label}_tests PRIVATE -O0)
  endif()
  # Eight test sources to a compiled unit: GoogleTest's and the libraries'
  # templates are compiled once a batch rather than once a file. A test
  # file keeps its helpers in a namespace named after it; support code
  # shared by several tests (a source with its header beside it) compiles
  # on its own.
  korvalin_test_batches(${label}_tests ${sources})
  # Sixteen cases to a process, unless the folder's suites are slow enough
  # to be balanced one by one (the property set to 1).
  set_target_properties(${label}_tests PROPERTIES KORVALIN_CASES_PER_TEST 16)
  korvalin_test_suites(${label}_tests ${label})
endfunction()

# Adds `sources` to `target` in batches of eight, written at configure time
# as units that include each source by its path from the project root (the
# target has the root on its include path). CMake's own unity files name the
# sources by absolute path, so a clone in another folder would miss the
# compiler cache for every unit; these compile to the same text anywhere.
function(korvalin_test_batches target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/test-batches/${target})
  set(alone)
  set(batch)
  set(batches)
  set(count 0)
  foreach(source ${ARGN})
    string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
    if(EXISTS ${header})
      list(APPEND alone ${source})
      continue()
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(APPEND batch "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL 8)
      list(APPEND batches "${batch}")
      set(batch)
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    list(APPEND batches "${batch}")
  endif()
  set(units)
  set(index 0)
  foreach(batch IN LISTS batches)
    set(unit ${folder}/batch_${index}.cpp)
    # Rewritten only when its list changes, so a new configure does not
    # recompile every unit.
    set(text "/* Written by korvalin_test_batches (cmake/korvalin.cmake). */\n${batch}")
    set(old "")
    if(EXISTS ${unit})
      file(READ ${unit} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${unit} "${text}")
    endif()
    list(APPEND units ${unit})
    math(EXPR index "${index} + 1")
  endforeach()
  # Units left from a longer list would otherwise linger unused.
  file(GLOB stale ${folder}/batch_*.cpp)
  if(units)
    list(REMOVE_ITEM stale ${units})
  endif()
  if(stale)
    file(REMOVE ${stale})
  endif()
  target_sources(${target} PRIVATE ${units} ${alone})
endfunction()

# Registers the GoogleTest suites of `target` as CTest tests labelled
# `label`, whole suites to a test, from the list of cases the program gives
# once it is linked (cmake/test_suites.cmake); the target property
# KORVALIN_CASES_PER_TEST says how many cases close a test. The cases it lists go to
# test-cases/<label>.txt and every suite writes its XML report under
# Testing/cases/<label>/: scripts/test_cases.py checks that each listed case
# ran.
function(korvalin_test_suites target label)
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  # A changed listing script relinks the program, which reruns it.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/test_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DLABEL=${label}
            -DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR} -DTESTS_FILE=${tests_file}
            -DCASES_FILE=${CMAKE_BINARY_DIR}/test-cases/${label}.txt
            -DRESULTS=${CMAKE_BINARY_DIR}/Testing/cases/${label}
            -DCASES_PER_TEST=$<TARGET_PROPERTY:${target},KORVALIN_CASES_PER_TEST>
            -P ${CMAKE_SOURCE_DIR}/cmake/test_suites.cmake
    VERBATIM)
  # CTest reads the file when it runs; before the program is built it
  # reports the program as not built.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include_file}
"if(EXISTS [==[${tests_file}]==])
  include([==[${tests_file}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
  set_tests_properties(${target}_NOT_BUILT PROPERTIES LABELS [==[${label}]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
