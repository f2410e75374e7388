# Builds the API reference as a test: every public header must open with a
# \file comment (Doxygen checks the members of documented files only), and
# Doxygen must finish without a warning. Prints "SKIPPED: ..." (which CTest
# reports as a skip) where doxygen is not installed.
#
#   cmake -DSOURCE_DIR=<source tree> -DOUTPUT=<folder> -DVERSION=<x.y.z>
#         -DGENERATED_INCLUDE=<the build's generated headers> -P run_docs_test.cmake
set(missing "")
file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/include/*.h)
foreach(header IN LISTS headers)
  file(READ ${SOURCE_DIR}/${header} text)
  if(NOT text MATCHES "^(///|/\\*\\*) \\\\file")
    list(APPEND missing ${header})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "these public headers do not open with a \\file comment, so the "
                      "reference would skip their members: ${missing}")
endif()

find_program(DOXYGEN doxygen)
if(NOT DOXYGEN)
  message("SKIPPED: doxygen is not installed")
  return()
endif()
file(MAKE_DIRECTORY ${OUTPUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env QVD_DOCS_OUTPUT=${OUTPUT} QVD_VERSION=${VERSION}
                        QVD_GENERATED_INCLUDE=${GENERATED_INCLUDE}
                        ${DOXYGEN} docs/Doxyfile
                WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "doxygen failed (${result}):\n${output}${errors}")
endif()
message(STATUS "API reference built without warnings: ${OUTPUT}/html/index.html")
