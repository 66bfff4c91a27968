# Runs a command that makes files from files (cmake -P), unless a cache
# outside the build tree already holds what it made from the same inputs:
# training the filters takes minutes, and a new clone or build tree would
# otherwise retrain from unchanged sources.
#
#   cmake -DSOURCE_DIR=clone -DBINARY_DIR=build tree -P cached_command.cmake
#         MAKES file... READS file... RUN program argument...
#
# The key is the SHA-256 of the program's bytes, of every shared library it
# loads, of each argument (a file by its bytes, a path inside the clone or
# the build tree by its place there) and of the files after READS (those the
# command reads without naming them). The same key gives the same outputs: the
# command must give the same bytes from the same inputs.
#
# The cache folder is $KORVALIN_DATA_CACHE, else korvalin-data in
# $XDG_CACHE_HOME or ~/.cache (beside the compiler cache); an empty
# KORVALIN_DATA_CACHE turns it off. Only the newest entries are kept.

cmake_minimum_required(VERSION 3.21)

set(kept_entries 8)

set(section "")
set(outputs "")
set(inputs "")
set(command "")
set(past_script FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
  set(arg "${CMAKE_ARGV${i}}")
  if(NOT past_script)
    if(arg STREQUAL "-P")
      math(EXPR script_index "${i} + 1")
    elseif(DEFINED script_index AND i EQUAL script_index)
      set(past_script TRUE)
    endif()
  elseif(section STREQUAL "RUN")
    list(APPEND command "${arg}")
  elseif(arg STREQUAL "MAKES" OR arg STREQUAL "READS" OR arg STREQUAL "RUN")
    set(section ${arg})
  elseif(section STREQUAL "MAKES")
    list(APPEND outputs "${arg}")
  elseif(section STREQUAL "READS")
    list(APPEND inputs "${arg}")
  else()
    message(FATAL_ERROR "cached_command.cmake: \"${arg}\" comes before MAKES, READS or RUN")
  endif()
endforeach()
if(NOT outputs OR NOT command)
  message(FATAL_ERROR "cached_command.cmake: MAKES and RUN are both needed")
endif()

function(run_command)
  execute_process(COMMAND ${command} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE ${outputs})
    message(FATAL_ERROR "${command}\nfailed: ${result}")
  endif()
  foreach(output IN LISTS outputs)
    if(NOT EXISTS "${output}")
      message(FATAL_ERROR "${command}\ndid not make ${output}")
    endif()
  endforeach()
endfunction()

if(DEFINED ENV{KORVALIN_DATA_CACHE})
  set(cache "$ENV{KORVALIN_DATA_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(cache "$ENV{XDG_CACHE_HOME}/korvalin-data")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(cache "$ENV{HOME}/.cache/korvalin-data")
else()
  set(cache "")
endif()
if(cache STREQUAL "")
  run_command()
  return()
endif()

# A path names the same input in any clone: the clone's and the build
# tree's own folders are left out of the key.
function(key_of_path path out)
  string(REPLACE "${BINARY_DIR}/" "<build>/" path "${path}")
  string(REPLACE "${SOURCE_DIR}/" "<source>/" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

list(GET command 0 program)
set(key_text "")
set(libraries "")
set(unresolved "")
file(READ ${program} magic LIMIT 4 HEX)
if(magic STREQUAL "7f454c46")  # ELF; a script has no libraries to list
  file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${program}
       RESOLVED_DEPENDENCIES_VAR libraries UNRESOLVED_DEPENDENCIES_VAR unresolved)
endif()
foreach(library IN LISTS libraries)
  file(SHA256 ${library} hash)
  string(APPEND key_text "library ${hash}\n")
endforeach()
foreach(library IN LISTS unresolved)
  string(APPEND key_text "library ${library}\n")
endforeach()
foreach(arg IN LISTS command)
  key_of_path("${arg}" place)
  if(EXISTS "${arg}" AND NOT IS_DIRECTORY "${arg}" AND NOT arg IN_LIST outputs)
    file(SHA256 "${arg}" hash)
    string(APPEND key_text "file ${hash}\n")
  else()
    string(APPEND key_text "argument ${place}\n")
  endif()
endforeach()
foreach(input IN LISTS inputs)
  key_of_path("${input}" place)
  if(EXISTS "${input}")
    file(SHA256 "${input}" hash)
  else()
    set(hash "missing")
  endif()
  string(APPEND key_text "input ${place} ${hash}\n")
endforeach()
foreach(output IN LISTS outputs)
  key_of_path("${output}" place)
  string(APPEND key_text "output ${place}\n")
endforeach()
string(SHA256 key "${key_text}")
set(entry "${cache}/${key}")

set(complete TRUE)
foreach(output IN LISTS outputs)
  get_filename_component(name "${output}" NAME)
  if(NOT EXISTS "${entry}/${name}")
    set(complete FALSE)
  endif()
endforeach()
if(complete)
  foreach(output IN LISTS outputs)
    get_filename_component(name "${output}" NAME)
    file(COPY_FILE "${entry}/${name}" "${output}")
    file(TOUCH "${output}")
  endforeach()
  file(TOUCH "${entry}")
  message(STATUS "Taken from the data cache: ${entry}")
  return()
endif()

run_command()

# Stored under a temporary name, then renamed: a build beside this one
# never reads half an entry. When both store the same key, the first stays.
string(RANDOM LENGTH 12 suffix)
set(temporary "${cache}/.incoming-${key}-${suffix}")
file(MAKE_DIRECTORY "${temporary}")
foreach(output IN LISTS outputs)
  get_filename_component(name "${output}" NAME)
  file(COPY_FILE "${output}" "${temporary}/${name}")
endforeach()
file(RENAME "${temporary}" "${entry}" RESULT renamed)
if(NOT renamed EQUAL 0)
  file(REMOVE_RECURSE "${temporary}")
endif()

# The oldest entries go (every hit touches its entry).
file(GLOB entries LIST_DIRECTORIES true "${cache}/[0-9a-f]*")
list(LENGTH entries count)
while(count GREATER kept_entries)
  set(oldest "")
  foreach(candidate IN LISTS entries)
    if(NOT oldest OR "${oldest}" IS_NEWER_THAN "${candidate}")
      set(oldest "${candidate}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${oldest}")
  list(REMOVE_ITEM entries "${oldest}")
  list(LENGTH entries count)
endwhile()
