# Runs one case of cases.txt and compares what the tool did with the
# expected file. A case line is
#
#   name | exit status | arguments | standard input
#
# with the arguments split as a POSIX shell would (quotes group words) and
# standard input, a file relative to the source tree, optional. The word ::
# between arguments makes a pipeline: each stage's standard output is the
# next one's standard input; a stage that starts with jq runs the build
# machine's jq (the case is skipped when there is none), every other stage
# runs the tool. The exit status is the last stage's. The expected file holds
# standard output, then, when the tool wrote any, a line "--- stderr" and
# standard error (of every stage). Windows line ends are read as "\n".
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
# The stages of the pipeline, each as COMMAND and its words.
set(commands "")
set(stage "")
list(APPEND arguments "::")
foreach(word IN LISTS arguments)
  if(word STREQUAL "::")
    set(first "")
    if(stage)
      list(GET stage 0 first)
    endif()
    if(first STREQUAL "jq")
      find_program(JQ jq)
      if(NOT JQ)
        message("vardata-skip: jq is not installed")
        return()
      endif()
      list(REMOVE_AT stage 0)
      list(APPEND commands COMMAND ${JQ} ${stage})
    else()
      list(APPEND commands COMMAND ${EMULATOR} ${TOOL} ${stage})
    endif()
    set(stage "")
  else()
    list(APPEND stage "${word}")
  endif()
endforeach()
execute_process(${commands}
                WORKING_DIRECTORY ${WORKING_DIR}
                ${input_option}
                RESULTS_VARIABLE statuses
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
list(GET statuses -1 status)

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
