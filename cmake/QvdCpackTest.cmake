# Runs cpack on the build tree into a scratch folder and checks what the
# packages hold: the .tar.gz every component and the licence, the Debian
# packages one component each (the shared library alone; the headers and
# package files; the tool), each with its copyright file, the library's with
# its shlibs file and the ldconfig trigger but no maintainer script, and,
# where lintian is installed, none with an error of lintian's.
#
#   cmake -DCONFIG_FILE=<CPackConfig.cmake> -DWORK=<folder> -DVERSION=<x.y.z>
#         -DSOVERSION=<x.y> -DTOOL=ON|OFF -DLIBDIR=<libdir> [-DBUILD_CONFIG=<config>]
#         -P QvdCpackTest.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(config_option "")
if(BUILD_CONFIG)
  set(config_option -C ${BUILD_CONFIG})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/QvdRun.cmake)

# `list` holds the archive's file names; each of `wanted` must match one,
# none of `unwanted` any.
function(expect package list wanted unwanted)
  foreach(pattern IN LISTS wanted)
    if(NOT list MATCHES "${pattern}")
      message(FATAL_ERROR "${package} lacks ${pattern}:\n${list}")
    endif()
  endforeach()
  foreach(pattern IN LISTS unwanted)
    if(list MATCHES "${pattern}")
      message(FATAL_ERROR "${package} holds ${pattern}:\n${list}")
    endif()
  endforeach()
endfunction()

string(REPLACE "." "\\." so "${SOVERSION}")
set(library "lib[^\n]*/libqvdynamic\\.so\\.${so}")
set(header "include/qvdynamic/version\\.h")
set(tool "bin/vardata")

run(${CMAKE_CPACK_COMMAND} --config ${CONFIG_FILE} -G TGZ -B ${WORK} ${config_option})
file(GLOB archive ${WORK}/*.tar.gz)
run(${CMAKE_COMMAND} -E tar tzf ${archive})
set(wanted "${library}" "${header}" "qvdynamicConfig\\.cmake" "qvdynamic\\.pc"
    "share/doc/qvdynamic/LICENSE")
if(TOOL)
  list(APPEND wanted "${tool}")
endif()
expect(${archive} "${last_output}" "${wanted}" "_CPack_Packages")
message(STATUS "${archive}: the library, the headers, the package files, the licence")

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message(STATUS "dpkg-deb or dpkg-shlibdeps is not installed: the Debian packages are not made")
  return()
endif()
run(${CMAKE_CPACK_COMMAND} --config ${CONFIG_FILE} -G DEB -B ${WORK} ${config_option})
file(GLOB runtime_deb ${WORK}/libqvdynamic${SOVERSION}_${VERSION}_*.deb)
file(GLOB development_deb ${WORK}/libqvdynamic-dev_${VERSION}_*.deb)
if(NOT runtime_deb OR NOT development_deb)
  file(GLOB made ${WORK}/*.deb)
  message(FATAL_ERROR "the runtime or development package is missing: ${made}")
endif()
string(REPLACE "." "\\." libdir "${LIBDIR}")
set(runtime_package libqvdynamic${SOVERSION})
run(${DPKG_DEB} -c ${runtime_deb})
expect(${runtime_deb} "${last_output}"
       "\\./usr/${libdir}/libqvdynamic\\.so\\.${so};usr/share/doc/${runtime_package}/copyright"
       "include/;${tool};libqvdynamic\\.so ;share/doc/qvdynamic/")
# The control files: the shlibs line that other packages' dpkg-shlibdeps
# read, dpkg's ldconfig trigger, and no script that calls ldconfig itself.
file(MAKE_DIRECTORY ${WORK}/control)
run(${DPKG_DEB} --control ${runtime_deb} ${WORK}/control)
file(GLOB control RELATIVE ${WORK}/control ${WORK}/control/*)
expect("${runtime_deb}'s control files" "${control}" "shlibs;triggers" "postinst;postrm")
file(READ ${WORK}/control/shlibs shlibs)
expect("${runtime_deb}'s shlibs" "${shlibs}"
       "^libqvdynamic ${so} ${runtime_package} \\(>= ${VERSION}\\)" "")
file(READ ${WORK}/control/triggers triggers)
expect("${runtime_deb}'s triggers" "${triggers}" "activate-noawait ldconfig" "")
run(${DPKG_DEB} -c ${development_deb})
expect(${development_deb} "${last_output}"
       "${header};libqvdynamic\\.so ->;usr/share/doc/libqvdynamic-dev/copyright" "${tool}")
run(${DPKG_DEB} -f ${development_deb} Depends)
expect(${development_deb} "${last_output}" "libqvdynamic${so} \\(= ${VERSION}\\)" "")
set(debs ${runtime_deb} ${development_deb})
if(TOOL)
  file(GLOB tools_deb ${WORK}/qvdynamic-tools_${VERSION}_*.deb)
  if(NOT tools_deb)
    message(FATAL_ERROR "the tools package is missing")
  endif()
  run(${DPKG_DEB} -c ${tools_deb})
  expect(${tools_deb} "${last_output}" "${tool};usr/share/doc/qvdynamic-tools/copyright"
         "include/;libqvdynamic")
  run(${DPKG_DEB} -f ${tools_deb} Depends)
  expect(${tools_deb} "${last_output}" "libqvdynamic${so} \\(= ${VERSION}\\)" "")
  list(APPEND debs ${tools_deb})
endif()
message(STATUS "Debian packages: one component each, copyright files, shlibs and trigger")

# lintian's errors break Debian's policy; its warnings are shown, not failed.
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(STATUS "lintian is not installed: the Debian packages are not checked against policy")
  return()
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error ${debs} RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR out MATCHES "(^|\n)E: ")
  message(FATAL_ERROR "lintian finds errors (${result}):\n${out}\n${err}")
endif()
message(STATUS "lintian: no errors\n${out}")
