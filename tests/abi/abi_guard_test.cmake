# abi_guard_test: builds the small library of guard.h without and with each
# kind of change, writes the baseline of the unchanged one with
# QvdAbiCheck.cmake and checks every variant against it: a changed return
# type, a changed parameter type, a removed function and a member added to a
# struct must fail, an added function must pass and be reported.
#
#   cmake -DCXX=<g++> -DCHECK=<QvdAbiCheck.cmake> -DABIDW=<abidw>
#         -DABIDIFF=<abidiff> -DSOURCE=<tests/abi> -DWORK=<scratch> -P abi_guard_test.cmake

# variant | macro | expected outcome | text the outcome's report must hold
set(cases
    "unchanged||pass|the binary interface is the baseline's"
    "return_changed|GUARD_RETURN_CHANGED|fail|return type changed"
    "parameter_changed|GUARD_PARAMETER_CHANGED|fail|parameter 2 of type"
    "function_removed|GUARD_FUNCTION_REMOVED|fail|1 Removed function"
    "member_added|GUARD_MEMBER_ADDED|fail|data member insertion"
    "function_added|GUARD_FUNCTION_ADDED|pass|GuardAdded")

cmake_minimum_required(VERSION 3.14)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(build_variant name macro)
  set(definition "")
  if(macro)
    set(definition -D${macro})
  endif()
  execute_process(COMMAND ${CXX} -std=c++17 -g -O0 -fPIC -shared ${definition}
                          -Wl,-soname,libguard.so ${SOURCE}/guard.cpp ${SOURCE}/guard_user.cpp
                          -o ${WORK}/${name}/libguard.so
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot build the ${name} variant:\n${errors}")
  endif()
endfunction()

function(run_check mode name)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DABIDW=${ABIDW} -DABIDIFF=${ABIDIFF}
                          -DLIBRARY=${WORK}/${name}/libguard.so -DBASELINE=${WORK}/baseline.abi
                          -DHEADERS=${SOURCE} -DWORK=${WORK}/${name} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(check_result ${result} PARENT_SCOPE)
  set(check_report "${out}${err}" PARENT_SCOPE)
endfunction()

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  file(MAKE_DIRECTORY ${WORK}/${name})
  list(GET fields 1 macro)
  build_variant(${name} "${macro}")
endforeach()

run_check(update unchanged)
if(NOT check_result EQUAL 0)
  message(FATAL_ERROR "writing the baseline failed:\n${check_report}")
endif()

set(wrong "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 2 expected)
  list(GET fields 3 needle)
  run_check(check ${name})
  if(check_result EQUAL 0)
    set(outcome pass)
  else()
    set(outcome fail)
  endif()
  string(FIND "${check_report}" "${needle}" at)
  if(NOT outcome STREQUAL expected OR at EQUAL -1)
    string(APPEND wrong "\n${name}: expected ${expected} with \"${needle}\", got ${outcome}:\n"
                        "${check_report}")
  else()
    message(STATUS "${name}: ${outcome}, as expected")
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR "the ABI check misjudged:${wrong}")
endif()
