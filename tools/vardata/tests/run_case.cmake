# Runs one case of cases.txt and compares what the tool did with the
# expected file. A case line is
#
#   name | exit status | arguments | standard input
#
# with the arguments split as a POSIX shell would (quotes group words) and
# standard input, a file relative to the source tree, optional. The expected
# file holds standard output, then, when the tool wrote any, a line
# "--- stderr" and standard error. Windows line ends are read as "\n".
#
# With the environment variable VARDATA_UPDATE_GOLDEN set, the expected file
# is written instead of compared.
cmake_minimum_required(VERSION 3.25)

file(STRINGS ${CASES} lines)
set(found OFF)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*${CASE}[ \t]*\\|([^|]*)\\|([^|]*)(\\|(.*))?$")
    set(found ON)
    string(STRIP "${CMAKE_MATCH_1}" expected_status)
    string(STRIP "${CMAKE_MATCH_2}" arguments)
    string(STRIP "${CMAKE_MATCH_4}" input)
    break()
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "no case ${CASE} in ${CASES}")
endif()
separate_arguments(arguments UNIX_COMMAND "${arguments}")

set(input_option "")
if(input)
  set(input_option INPUT_FILE ${WORKING_DIR}/${input})
endif()
execute_process(COMMAND ${EMULATOR} ${TOOL} ${arguments}
                WORKING_DIRECTORY ${WORKING_DIR}
                ${input_option}
                RESULT_VARIABLE status
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)

set(actual "${output}")
if(NOT errors STREQUAL "")
  string(APPEND actual "--- stderr\n${errors}")
endif()
string(REPLACE "\r\n" "\n" actual "${actual}")

set(expected_file ${EXPECTED_DIR}/${CASE}.txt)
if(DEFINED ENV{VARDATA_UPDATE_GOLDEN})
  file(WRITE ${expected_file} "${actual}")
  message(STATUS "wrote ${expected_file}")
endif()

set(failures "")
if(NOT status STREQUAL expected_status)
  string(APPEND failures "exit status ${status}, expected ${expected_status}\n")
endif()
if(NOT EXISTS ${expected_file})
  string(APPEND failures "no expected file ${expected_file}\n")
else()
  file(READ ${expected_file} expected)
  if(NOT actual STREQUAL expected)
    file(MAKE_DIRECTORY ${ACTUAL_DIR})
    file(WRITE ${ACTUAL_DIR}/${CASE}.txt "${actual}")
    string(APPEND failures "the output differs from ${expected_file}; it is in "
                           "${ACTUAL_DIR}/${CASE}.txt:\n${actual}\n")
  endif()
endif()
if(failures)
  message(FATAL_ERROR "vardata ${arguments}:\n${failures}")
endif()
