# Runs the README's quick start as written: its program and its CMake
# project (between the markers quick-start-program and fetchcontent-recipe),
# with the repository's location given as the recipe asks for it
# (-DQVDYNAMIC_REPOSITORY, here the local checkout). The project fetches the
# library with FetchContent from the checkout's committed `main`, builds,
# installs into a prefix; the installed program must run without
# LD_LIBRARY_PATH, the library installed beside it.
#
#   -DSOURCE_DIR=<checkout> -DWORK_DIR=<scratch> -DC_COMPILER -DCXX_COMPILER
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QvdRun.cmake)

# The fenced block between <!-- NAME-begin --> and <!-- NAME-end -->.
file(READ ${SOURCE_DIR}/README.md readme)
function(readme_block name out)
  string(REGEX MATCH "<!-- ${name}-begin -->[^`]*```[a-z]*\n(.*)```[ \n]*<!-- ${name}-end -->"
         found "${readme}")
  if(NOT found)
    message(FATAL_ERROR "README.md has no ${name} block")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
readme_block(quick-start-program program)
readme_block(fetchcontent-recipe project)

# FetchContent takes the committed main of a git checkout; a source tree
# without git history has none to give.
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --verify --quiet main
                RESULT_VARIABLE no_main OUTPUT_QUIET ERROR_QUIET)
if(NOT no_main EQUAL 0)
  message("SKIPPED: ${SOURCE_DIR} is no git checkout with a main branch")
  return()
endif()

file(WRITE ${WORK_DIR}/src/my_module.cpp "${program}")
file(WRITE ${WORK_DIR}/src/CMakeLists.txt "${project}")
set(build ${WORK_DIR}/build)
run(${CMAKE_COMMAND} -S ${WORK_DIR}/src -B ${build} -DQVDYNAMIC_REPOSITORY=file://${SOURCE_DIR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${build} --parallel 4)
run(${CMAKE_COMMAND} --install ${build} --prefix ${WORK_DIR}/prefix)
file(GLOB_RECURSE libraries ${WORK_DIR}/prefix/*/libqvdynamic.so*)
if(NOT libraries)
  message(FATAL_ERROR "the library is not installed beside the program")
endif()
run(${WORK_DIR}/prefix/bin/my_module)
string(STRIP "${last_output}" output)
message(STATUS "the README's quick start, installed, says: ${output}")
