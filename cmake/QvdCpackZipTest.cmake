# Runs cpack -G ZIP on a Windows build tree into a scratch folder and checks
# what the archive holds: the DLL (and the compiler's runtime DLLs it needs),
# the mingw-w64 import library, the MSVC import library made from the
# module-definition file and that file, the headers, vardata.exe, the Visual
# Studio visualizers and the licence. The MSVC import library must name the
# DLL and every function that the module-definition file exports.
#
#   cmake -DCONFIG_FILE=<CPackConfig.cmake> -DWORK=<folder> -DTOOL=ON|OFF
#         -DMSVC_LIB=1|0 -DRUNTIME_DLLS=<name,name,...> -DDEF=<qvdynamic.def>
#         [-DBUILD_CONFIG=<config>] -P QvdCpackZipTest.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(config_option "")
if(BUILD_CONFIG)
  set(config_option -C ${BUILD_CONFIG})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/QvdRun.cmake)

run(${CMAKE_CPACK_COMMAND} --config ${CONFIG_FILE} -G ZIP -B ${WORK} ${config_option})
file(GLOB archive ${WORK}/*.zip)
list(LENGTH archive count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack -G ZIP made ${count} archives: ${archive}")
endif()
run(${CMAKE_COMMAND} -E tar tf ${archive})
set(listing "${last_output}")
message(STATUS "${archive}:\n${listing}")

# Each file below the archive's top folder, the folders left out.
set(wanted bin/qvdynamic.dll lib/libqvdynamic.dll.a lib/qvdynamic.def include/qvdynamic.h
    include/qvdynamic/vardata.h include/qvdynamic/version.h
    share/qvdynamic/natvis/qvdynamic.natvis share/doc/qvdynamic/LICENSE)
if(MSVC_LIB)
  list(APPEND wanted lib/qvdynamic.lib)
endif()
if(TOOL)
  list(APPEND wanted bin/vardata.exe)
endif()
string(REPLACE "," ";" runtime_dlls "${RUNTIME_DLLS}")
foreach(dll IN LISTS runtime_dlls)
  list(APPEND wanted bin/${dll})
endforeach()
foreach(path IN LISTS wanted)
  string(REPLACE "." "\\." pattern "${path}")
  if(NOT listing MATCHES "(^|\n)[^/\n]+/${pattern}\n")
    message(FATAL_ERROR "${archive} lacks ${path}")
  endif()
endforeach()
foreach(pattern IN ITEMS "_CPack_Packages" "/gdb/" "\\.so" "_tests?\\.exe")
  if(listing MATCHES "${pattern}")
    message(FATAL_ERROR "${archive} holds ${pattern}")
  endif()
endforeach()

if(NOT MSVC_LIB)
  message(STATUS "no dlltool: the archive has no MSVC import library")
  return()
endif()
file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${WORK}/unpacked)
file(GLOB_RECURSE lib ${WORK}/unpacked/*/lib/qvdynamic.lib)
file(READ ${lib} magic LIMIT 8)
if(NOT magic STREQUAL "!<arch>\n")
  message(FATAL_ERROR "${lib} is not an archive: ${magic}")
endif()
file(STRINGS ${lib} lib_strings)
string(REPLACE ";" "\n" lib_strings "${lib_strings}")
if(NOT lib_strings MATCHES "qvdynamic\\.dll")
  message(FATAL_ERROR "${lib} does not name qvdynamic.dll")
endif()
file(STRINGS ${DEF} def_lines REGEX "^[ \t]+[A-Za-z_]")
list(LENGTH def_lines exports)
if(exports LESS 10)
  message(FATAL_ERROR "${DEF} lists ${exports} exports")
endif()
foreach(line IN LISTS def_lines)
  string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_@?$]*" name "${line}")
  if(NOT lib_strings MATCHES "__imp__?${name}")
    message(FATAL_ERROR "${lib} does not import ${name} (__imp_${name})")
  endif()
endforeach()
message(STATUS "${lib}: the ${exports} exports of ${DEF}, from qvdynamic.dll")
