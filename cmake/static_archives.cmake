# Libraries that Poppler does not load already are linked from their static
# archives where the system has them: the program is started once per
# document, and each shared library costs every start about half a
# millisecond to map and relocate. The code linked is the same library's.
#
# korvalin_static_archives(<var> <name>...) sets <var> to the archives
# lib<name>.a in the order given (the order to link them in), or to nothing
# when one of them is missing: the shared libraries are used then.
function(korvalin_static_archives var)
  set(archives)
  foreach(name ${ARGN})
    find_library(KORVALIN_ARCHIVE_${name} lib${name}.a)
    if(NOT KORVALIN_ARCHIVE_${name})
      set(${var} "" PARENT_SCOPE)
      return()
    endif()
    list(APPEND archives ${KORVALIN_ARCHIVE_${name}})
  endforeach()
  set(${var} ${archives} PARENT_SCOPE)
endfunction()
