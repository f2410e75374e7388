# Runs gdb in batch mode on the test program with the printers sourced by
# hand, and compares every printed value ($N = ...) with the expected text.
# Prints "SKIPPED: ..." (which CTest reports as a skip) where gdb, its Python
# or the library's debug information is missing.
#
#   -DPROGRAM=  the program to stop in       -DSCRIPT=   the gdb commands
#   -DPRINTERS= qvdynamic_printers.py        -DEXPECTED= the expected values
#   -DDEBUG_INFO=ON|OFF  whether this configuration builds with -g
if(NOT DEBUG_INFO)
  message("SKIPPED: this configuration builds the library without debug information")
  return()
endif()
find_program(GDB gdb)
if(NOT GDB)
  message("SKIPPED: gdb is not installed")
  return()
endif()
execute_process(COMMAND ${GDB} -batch -nx -ex "python print('python ' + 'ok')"
                OUTPUT_VARIABLE probe ERROR_VARIABLE probe_error RESULT_VARIABLE probe_result)
if(NOT probe MATCHES "python ok")
  message("SKIPPED: this gdb has no Python (${probe_error})")
  return()
endif()

execute_process(COMMAND ${GDB} -batch -nx -ex "source ${PRINTERS}" -x ${SCRIPT} ${PROGRAM}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 90)
string(REGEX MATCHALL "(^|\n)\\$[0-9]+ = [^\n]*" printed "${output}")
set(actual "")
foreach(line IN LISTS printed)
  string(STRIP "${line}" line)
  string(APPEND actual "${line}\n")
endforeach()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/gdb_values.actual "${actual}")
  message(FATAL_ERROR "gdb printed (result ${result}):\n${actual}\nexpected:\n${expected}\n"
                      "gdb's whole output:\n${output}\n${errors}")
endif()
message(STATUS "gdb printed every value as expected")
