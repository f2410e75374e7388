# Installs the build tree's library into a scratch prefix, then builds and
# runs the consumer against it: once through find_package, once with the
# flags that pkg-config gives.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

if(CONFIG)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})
else()
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)
message(STATUS "find_package consumer: ${last_output}")

# gdb finds the installed auto-load script beside the library and registers
# the printers (where gdb and its Python are there).
find_program(GDB gdb)
if(GDB)
  execute_process(COMMAND ${GDB} -batch -nx -ex "python print('python ' + 'ok')"
                  OUTPUT_VARIABLE probe ERROR_QUIET)
endif()
if(GDB AND probe MATCHES "python ok")
  run(${GDB} -batch -nx -iex "set auto-load scripts-directory ${prefix}/share/gdb/auto-load"
      -iex "set auto-load safe-path ${prefix}" -ex start -ex "info pretty-printer"
      ${WORK_DIR}/build/consumer)
  if(NOT last_output MATCHES "libqvdynamic[^\n]* pretty-printers:\n  qvdynamic")
    message(FATAL_ERROR "gdb did not auto-load the printers:\n${last_output}")
  endif()
  message(STATUS "gdb auto-loaded the printers")
else()
  message(STATUS "gdb with Python is not installed: the auto-load check is skipped")
endif()

find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config is not installed: its half of the test is skipped")
  return()
endif()
file(GLOB_RECURSE pc_file ${prefix}/*/qvdynamic.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(${PKG_CONFIG} --cflags --libs qvdynamic)
separate_arguments(flags UNIX_COMMAND "${last_output} ${CXX_FLAGS} ${LINKER_FLAGS}")
run(${PKG_CONFIG} --variable=libdir qvdynamic)
string(STRIP "${last_output}" libdir)
run(${CXX_COMPILER} -std=c++17 ${SOURCE_DIR}/consumer.cpp ${flags} -Wl,-rpath,${libdir}
    -o ${WORK_DIR}/pkgconfig_consumer)
run(${WORK_DIR}/pkgconfig_consumer)
message(STATUS "pkg-config consumer: ${last_output}")
