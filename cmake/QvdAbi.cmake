# The binary-interface baseline: abi/libqvdynamic-x86_64-linux-gcc.abi, the
# interface of the last release as abidw (Debian's abigail-tools) reads it
# from the x86-64 Linux library built by GCC with debug information: every
# exported function with its declaration, and the public types they reach.
# The abi_check test compares the built library with it and fails on a change
# that breaks it (additions are reported); abi_guard_test checks that the
# comparison tells breaks from additions on a small library of its own;
# `cmake --build <dir> --target abi-baseline` rewrites it from the build. On Windows exports_test plays
# the same part for the export table.
set(QVD_ABI_BASELINE ${PROJECT_SOURCE_DIR}/abi/libqvdynamic-x86_64-linux-gcc.abi)
find_program(QVD_ABIDW abidw)
find_program(QVD_ABIDIFF abidiff)

set(QVD_ABI_SKIP "")
if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux"
   OR NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QVD_ABI_SKIP "the baseline is the one of the x86-64 Linux library built by GCC")
elseif(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(QVD_ABI_SKIP "a sanitizer build")
elseif(NOT CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
  set(QVD_ABI_SKIP "the library is built without debug information")
elseif(NOT QVD_ABIDW OR NOT QVD_ABIDIFF)
  set(QVD_ABI_SKIP "abidw and abidiff are not installed (Debian: abigail-tools)")
endif()

set(QVD_ABI_ARGUMENTS
    -DABIDW=${QVD_ABIDW} -DABIDIFF=${QVD_ABIDIFF} -DLIBRARY=$<TARGET_FILE:qvdynamic>
    -DBASELINE=${QVD_ABI_BASELINE}
    "-DHEADERS=${PROJECT_SOURCE_DIR}/include;${QVD_GENERATED_INCLUDE_DIR}"
    -DWORK=${PROJECT_BINARY_DIR}/abi)
if(QVD_ABI_SKIP STREQUAL "")
  add_custom_target(abi-baseline
      COMMAND ${CMAKE_COMMAND} -DMODE=update ${QVD_ABI_ARGUMENTS}
              -P ${PROJECT_SOURCE_DIR}/cmake/QvdAbiCheck.cmake
      DEPENDS qvdynamic
      COMMENT "Writing the ABI baseline ${QVD_ABI_BASELINE}"
      VERBATIM)
endif()
if(QVDYNAMIC_BUILD_TESTS)
  if(QVD_ABI_SKIP STREQUAL "")
    add_test(NAME abi_check
             COMMAND ${CMAKE_COMMAND} -DMODE=check ${QVD_ABI_ARGUMENTS}
                     -P ${PROJECT_SOURCE_DIR}/cmake/QvdAbiCheck.cmake)
    add_test(NAME abi_guard_test
             COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DABIDW=${QVD_ABIDW}
                     -DABIDIFF=${QVD_ABIDIFF} -DCHECK=${PROJECT_SOURCE_DIR}/cmake/QvdAbiCheck.cmake
                     -DSOURCE=${PROJECT_SOURCE_DIR}/tests/abi -DWORK=${PROJECT_BINARY_DIR}/abi_guard
                     -P ${PROJECT_SOURCE_DIR}/tests/abi/abi_guard_test.cmake)
  else()
    foreach(test IN ITEMS abi_check abi_guard_test)
      add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: ${QVD_ABI_SKIP}")
      set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
    endforeach()
  endif()
endif()
