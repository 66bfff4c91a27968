# Runs the program as a user does and checks what it prints and returns.
# Every run gets a home folder of its own, so that the user's real settings
# and documents are never touched.
string(RANDOM LENGTH 12 suffix)
set(home "${CMAKE_CURRENT_BINARY_DIR}/cli-home-${suffix}")
file(REMOVE_RECURSE "${home}")
file(MAKE_DIRECTORY "${home}")
# The running-instance guard lives in the user's runtime folder: one of the
# test's own, or a program another test runs at the same time would take
# this test's command line as handed over to it.
file(MAKE_DIRECTORY "${home}/run")
file(CHMOD "${home}/run" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(run ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_RUNTIME_DIR=${home}/run)

function(expect_exit code)
  execute_process(COMMAND ${run} ${KORVALIN} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL ${code})
    message(FATAL_ERROR "korvalin ${ARGN} exited ${rc}, expected ${code}: ${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# The first run in a clean home folder makes the settings and documents
# trees and the installation id; a second run makes nothing new.
function(list_home result)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${home}" "${home}/*")
  list(SORT entries)
  set(${result} "${entries}" PARENT_SCOPE)
endfunction()

expect_exit(0 -c -h)
list_home(first_run)
foreach(expected "Talvex/Korvalin/Cache" "Talvex/Korvalin/Temporary" "Talvex/Korvalin/GlyphesData"
                 "Talvex/setup.cfg" "Talvex Documents/Korvalin/Export"
                 "Talvex Documents/Korvalin/Annotations" "Talvex Documents/Korvalin/Setup")
  string(FIND "${first_run}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "no '${expected}' after the first run; the home holds: ${first_run}")
  endif()
endforeach()
string(FIND "${first_run}" ".config/" at)
if(at LESS 0)
  message(FATAL_ERROR "the settings tree is not under XDG_CONFIG_HOME: ${first_run}")
endif()
file(GLOB_RECURSE id_files "${home}/setup.cfg")
list(GET id_files 0 id_file)
file(READ "${id_file}" first_id)
expect_exit(0 -c -h)
list_home(second_run)
if(NOT first_run STREQUAL second_run)
  message(FATAL_ERROR "the second run changed the home folder:\n${first_run}\n${second_run}")
endif()
file(READ "${id_file}" second_id)
if(NOT first_id STREQUAL second_id)
  message(FATAL_ERROR "the installation id changed: '${first_id}' then '${second_id}'")
endif()

# "-v 2" shows the level-2 trace lines of the start-up (a MIDI job's loads
# the sound base, which leaves one); "-v 0" shows none.
expect_exit(255 -c -v 2 -format MID)
if(err STREQUAL "")
  message(FATAL_ERROR "korvalin -c -v 2 printed no trace line")
endif()
expect_exit(255 -c -v 0 -format MID)
if(NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "korvalin -c -v 0 printed '${out}${err}'")
endif()

# The usage text: name and version, an empty line, the usage line, an empty
# line, then the options.
expect_exit(0 -c -h)
string(REPLACE "\n" ";" lines "${err}")
list(GET lines 0 first)
if(NOT first MATCHES "^Korvalin Pro [^ ]+$")
  message(FATAL_ERROR "first usage line is '${first}'")
endif()
string(FIND "${err}" "\n\nusage: \"KVLP\" filename.pdf [options]\n\noptions:\n   -h, --help: display this help\n" at)
if(NOT at GREATER 0)
  message(FATAL_ERROR "usage text does not begin as expected:\n${err}")
endif()
string(FIND "${err}" "   -multivoices n: 0 or 1                        (default 1)\n" at)
if(at LESS 0)
  message(FATAL_ERROR "usage text lacks the multivoices line with its default:\n${err}")
endif()
expect_exit(0 -C --HELP)

# A job with nothing to convert ends with -1 and says nothing.
expect_exit(255 -c)
if(NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "korvalin -c printed '${out}${err}'")
endif()

# An unknown export format ends the job with -2 before any PDF is read.
expect_exit(254 -c -format NOPE score.pdf)
if(NOT err MATCHES "Unknown format NOPE")
  message(FATAL_ERROR "no unknown-format message: '${err}'")
endif()

# A PDF that cannot be converted is never reported as success.
expect_exit(255 -c -format NONE missing-score.pdf)

# Without "-c" there is no application to run yet: a message and a failure.
execute_process(COMMAND ${run} ${KORVALIN} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0 OR NOT err MATCHES "use -c")
  message(FATAL_ERROR "korvalin without -c exited ${rc}: ${err}")
endif()

# The server mode needs the server token of the user's settings: a start
# without one is refused with a message and a failure, and opens no
# network socket (strace, when present, watches the calls).
execute_process(COMMAND ${run} ${KORVALIN} -brandel 5 RESULT_VARIABLE rc ERROR_VARIABLE err
                OUTPUT_QUIET TIMEOUT 60)
if(rc EQUAL 0 OR NOT err MATCHES "-brandel needs the score-sharing server token")
  message(FATAL_ERROR "korvalin -brandel 5 without a token exited ${rc}: ${err}")
endif()
find_program(STRACE strace)
if(STRACE)
  execute_process(COMMAND ${run} ASAN_OPTIONS=detect_leaks=0 ${STRACE} -f -e trace=network
                          ${KORVALIN} -brandel 5
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET TIMEOUT 60)
  if(err MATCHES "AF_INET")
    message(FATAL_ERROR "korvalin -brandel 5 without a token opened a network socket: ${err}")
  endif()
endif()

# With a token in the user's preferences the server mode starts; with no
# sharing server set the first poll is a server error, the mode switches
# itself off and the program ends with a failure, the line kept in the
# program log.
file(GLOB_RECURSE settings_logs "${home}/*-log.txt")
list(GET settings_logs 0 program_log)
get_filename_component(settings_folder "${program_log}" DIRECTORY)
file(WRITE "${settings_folder}/Preferences.cfg" "DebutConfig\nBrandelToken \"t0k3n\"\nFinConfig\n")
execute_process(COMMAND ${run} ${KORVALIN} -brandel 0 RESULT_VARIABLE rc ERROR_VARIABLE err
                OUTPUT_QUIET TIMEOUT 60)
file(READ "${program_log}" log_text)
if(rc EQUAL 0 OR err MATCHES "needs the score-sharing server token"
   OR NOT log_text MATCHES "Brandel : Server error[.]")
  message(FATAL_ERROR "korvalin -brandel 0 with a token exited ${rc}: ${err}; log: ${log_text}")
endif()
file(REMOVE "${settings_folder}/Preferences.cfg")

# A job on a PDF leaves a text file of the PDF's name beside it as it was:
# a PDF's annotations are kept in the user's "Annotations" folder, never
# there.
set(job_folder "${home}/scores")
file(MAKE_DIRECTORY "${job_folder}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/../fixtures/pdf/abcm2ps-demo-x11.pdf" "${job_folder}/x.pdf" COPYONLY)
set(own_notes "my own notes\nAnnotationsBegin\n")
file(WRITE "${job_folder}/x.txt" "${own_notes}")
execute_process(COMMAND ${run} ${KORVALIN} -c -format SVG "${job_folder}/x.pdf" RESULT_VARIABLE rc
                ERROR_VARIABLE err OUTPUT_QUIET TIMEOUT 120)
file(READ "${job_folder}/x.txt" notes_after)
if(NOT rc EQUAL 0 OR NOT notes_after STREQUAL own_notes)
  message(FATAL_ERROR "korvalin -c on x.pdf exited ${rc} (${err}); x.txt beside it now holds '${notes_after}'")
endif()

# A job with one PDF converted and one not fails: the failure it reports is
# the job's failure too.
execute_process(COMMAND ${run} ${KORVALIN} -c -format NONE "${job_folder}/x.pdf" "${job_folder}/missing.pdf"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc EQUAL 255 OR NOT "${out}${err}" MATCHES "missing.pdf'not found")
  message(FATAL_ERROR "a job with a missing PDF beside a good one exited ${rc}: ${out}${err}")
endif()

# Without its resource files the job reports the fatal line on standard
# error and fails at once.
get_filename_component(program_folder "${KORVALIN}" DIRECTORY)
set(copy "${home}/program")
file(MAKE_DIRECTORY "${copy}/Wvemo")
file(COPY "${KORVALIN}" DESTINATION "${copy}")
get_filename_component(data_folder "${program_folder}/Wvemo" REALPATH)
file(GLOB data_files "${data_folder}/*")
file(COPY ${data_files} DESTINATION "${copy}/Wvemo")
file(REMOVE "${copy}/Wvemo/AllUniversal.rsr")
execute_process(COMMAND ${run} "${copy}/korvalin" -c -h RESULT_VARIABLE rc ERROR_VARIABLE err
                OUTPUT_QUIET TIMEOUT 30)
if(rc EQUAL 0 OR NOT err MATCHES "[*][*][*] Letal Error [(][^)]*[)] Ressource file not found")
  message(FATAL_ERROR "korvalin without its resource files exited ${rc}: ${err}")
endif()

# A music filter that is there but cannot be read ends the job as a missing
# one does, with the fatal line naming the document and a failure:
# recognition never runs without its filter while the job reports success.
set(filters_copy "${home}/program-filters")
file(MAKE_DIRECTORY "${filters_copy}/Wvemo")
file(COPY "${KORVALIN}" DESTINATION "${filters_copy}")
file(COPY ${data_files} DESTINATION "${filters_copy}/Wvemo")
file(COPY "${program_folder}/Data" DESTINATION "${filters_copy}" FOLLOW_SYMLINK_CHAIN)
set(filter "${filters_copy}/Data/OCRData/MusicSymbols.flt")
foreach(damage "an empty file" "a folder")
  file(REMOVE_RECURSE "${filter}")
  if(damage STREQUAL "a folder")
    file(MAKE_DIRECTORY "${filter}")
  else()
    file(WRITE "${filter}" "")
  endif()
  # A fresh home: the glyph base an earlier run learned would spare the
  # filter.
  set(fresh "${home}/fresh-home")
  file(REMOVE_RECURSE "${fresh}")
  file(MAKE_DIRECTORY "${fresh}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${fresh} XDG_CONFIG_HOME=${fresh}/.config
                          "${filters_copy}/korvalin" -c -format XML "${job_folder}/x.pdf"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 255 OR NOT "${out}${err}" MATCHES
     "Impossible to load musical symbol OCR filter 'MusicSymbols.flt'. Aborting File '${job_folder}/x.pdf'")
    message(FATAL_ERROR "a job with ${damage} for its music filter exited ${rc}: ${out}${err}")
  endif()
endforeach()

file(REMOVE_RECURSE "${home}")
