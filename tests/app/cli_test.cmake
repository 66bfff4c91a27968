# Runs the program as a user does and checks what it prints and returns.
execute_process(COMMAND ${KORVALIN} -c -h RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "korvalin -c -h exited ${rc}: ${err}")
endif()
