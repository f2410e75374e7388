# Configures, builds and runs the FetchContent project of this folder, then
# installs it: only the project's own program may be installed, nothing of
# qvdynamic, and none of qvdynamic's tests, tools, benchmarks or examples may
# have been built.
#
#   -DQVDYNAMIC_SOURCE_DIR -DSOURCE_DIR -DWORK_DIR -DC_COMPILER -DCXX_COMPILER
#   -DC_FLAGS -DCXX_FLAGS -DLINKER_FLAGS -DSHARED_LINKER_FLAGS
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QvdRun.cmake)

set(build ${WORK_DIR}/build)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -DQVDYNAMIC_SOURCE_DIR=${QVDYNAMIC_SOURCE_DIR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    "-DCMAKE_SHARED_LINKER_FLAGS=${SHARED_LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${build} --parallel 4)
run(${build}/consumer)
message(STATUS "FetchContent consumer: ${last_output}")

file(GLOB_RECURSE built LIST_DIRECTORIES false RELATIVE ${build}
     ${build}/*qvdynamic_tests* ${build}/*vardata ${build}/*_bench ${build}/*vardata_example)
if(built)
  message(FATAL_ERROR "a subproject build made qvdynamic's own programs: ${built}")
endif()

run(${CMAKE_COMMAND} --install ${build} --prefix ${WORK_DIR}/prefix)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/prefix
     ${WORK_DIR}/prefix/*)
if(NOT installed STREQUAL "bin/consumer")
  message(FATAL_ERROR "the parent's install holds more than its program: ${installed}")
endif()
message(STATUS "the parent installs its own program only: ${installed}")
