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
  add_executable(${label}_tests ${sources})
  # korvalin_test_folders (cmake/test_folders.cmake) tells where the
  # fixtures and the build's data are; its header goes in front of every
  # test source.
  target_link_libraries(${label}_tests PRIVATE ${ARGN} korvalin_test_folders GTest::gtest GTest::gtest_main)
  target_include_directories(${label}_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${label}_tests PRIVATE
    -include ${CMAKE_SOURCE_DIR}/tests/support/test_folders.h)
  gtest_discover_tests(${label}_tests PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()
