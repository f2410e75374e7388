# Installs the build tree's library into a scratch prefix, then builds and
# runs the consumer against it: through find_package with the library's
# major and minor version (a later minor version is refused), through the
# build tree's own package, and with the flags and the run-time path that
# pkg-config gives. Checks the SONAME, the runtime component alone and, where
# the tool is built, that the installed vardata finds the installed library.
#
#   -DBUILD_DIR -DSOURCE_DIR -DWORK_DIR -DCONFIG -DCXX_COMPILER -DCXX_FLAGS
#   -DLINKER_FLAGS -DVERSION (x.y.z) -DSOVERSION -DLIBDIR -DBINDIR -DTOOL (ON/OFF)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" major_minor "${VERSION}")
set(major ${CMAKE_MATCH_1})
set(minor ${CMAKE_MATCH_2})

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QvdRun.cmake)

set(config_option "")
if(CONFIG)
  set(config_option --config ${CONFIG})
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_option})

# The SONAME names the major and minor version while the major one is 0.
set(library ${prefix}/${LIBDIR}/libqvdynamic.so)
foreach(file IN ITEMS ${library} ${library}.${SOVERSION} ${library}.${VERSION})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
find_program(READELF readelf)
if(READELF)
  run(${READELF} -d ${library})
  if(NOT last_output MATCHES "SONAME[^\n]*\\[libqvdynamic\\.so\\.${SOVERSION}\\]")
    message(FATAL_ERROR "the SONAME is not libqvdynamic.so.${SOVERSION}:\n${last_output}")
  endif()
endif()

set(consumer_options -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DQVDYNAMIC_WANTED=${major_minor} ${consumer_options})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)
message(STATUS "find_package(qvdynamic ${major_minor}) consumer: ${last_output}")

# While the major version is 0 each minor release has its own binary
# interface: a module built for the minor version before this one does not
# get this one.
if(major EQUAL 0 AND minor GREATER 0)
  math(EXPR earlier_minor "${minor} - 1")
  set(earlier "${major}.${earlier_minor}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/earlier
                      -DCMAKE_PREFIX_PATH=${prefix} -DQVDYNAMIC_WANTED=${earlier}
                      ${consumer_options}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0 OR NOT err MATCHES "version: ${VERSION}")
    message(FATAL_ERROR "find_package(qvdynamic ${earlier}) accepted ${VERSION}:\n${out}\n${err}")
  endif()
  message(STATUS "find_package(qvdynamic ${earlier}) refuses ${VERSION}")
endif()

# The package of the build tree itself (export()).
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/from_build_tree -Dqvdynamic_DIR=${BUILD_DIR}
    -DQVDYNAMIC_WANTED=${major_minor} ${consumer_options})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/from_build_tree)
run(${WORK_DIR}/from_build_tree/consumer)
message(STATUS "build-tree package consumer: ${last_output}")

# The runtime component alone: the shared library, no headers.
set(runtime_prefix ${WORK_DIR}/runtime_prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${runtime_prefix} --component runtime
    ${config_option})
if(NOT EXISTS ${runtime_prefix}/${LIBDIR}/libqvdynamic.so.${SOVERSION}
   OR EXISTS ${runtime_prefix}/include OR EXISTS ${runtime_prefix}/${LIBDIR}/libqvdynamic.so)
  file(GLOB_RECURSE installed RELATIVE ${runtime_prefix} ${runtime_prefix}/*)
  message(FATAL_ERROR "the runtime component holds: ${installed}")
endif()
message(STATUS "the runtime component holds the shared library only")

# The installed tool finds the installed library by its run-time path, with
# no LD_LIBRARY_PATH, and names its version.
if(TOOL)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${prefix}/${BINDIR}/vardata --version)
  if(NOT last_output MATCHES "library ${VERSION}")
    message(FATAL_ERROR "the installed vardata says: ${last_output}")
  endif()
  message(STATUS "installed vardata: ${last_output}")
endif()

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
