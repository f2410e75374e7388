# Compares the binary interface of the built shared library with the baseline
# in the source tree (abi/), or writes the baseline. Run by the abi_check test
# and the abi-baseline target:
#
#   cmake -DMODE=check|update -DABIDW=<abidw> -DABIDIFF=<abidiff>
#         -DLIBRARY=<libqvdynamic.so> -DBASELINE=<abi/....abi>
#         -DHEADERS=<public header folders> -DWORK=<scratch folder> -P QvdAbiCheck.cmake
#
# The interface is what abidw reads from the library's debug information:
# every exported symbol and the layout of every type that the public headers
# declare and an exported function reaches (sizes, offsets, members, virtual
# slots, enumerators). The check fails on any change to it other than added
# symbols, which it reports.
set(abidw_options --drop-private-types --no-corpus-path --no-comp-dir-path --short-locs
                  --type-id-style hash)
foreach(dir IN LISTS HEADERS)
  list(APPEND abidw_options --headers-dir ${dir})
endforeach()

function(write_abi output)
  execute_process(COMMAND ${ABIDW} ${abidw_options} --out-file ${output} ${LIBRARY}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "abidw failed (${result}) on ${LIBRARY}:\n${out}${err}")
  endif()
endfunction()

if(MODE STREQUAL "update")
  write_abi(${BASELINE})
  message(STATUS "wrote the ABI baseline ${BASELINE}")
  return()
endif()

if(NOT EXISTS ${BASELINE})
  message(FATAL_ERROR "there is no ABI baseline ${BASELINE}; write it with "
                      "`cmake --build <build dir> --target abi-baseline`")
endif()
file(MAKE_DIRECTORY ${WORK})
set(current ${WORK}/current.abi)
write_abi(${current})

# First without the added symbols: anything left is a change that breaks
# modules built against the baseline. abidiff's status is a set of bits: 1 an
# error, 2 a usage error, 4 an ABI change, 8 an incompatible ABI change.
execute_process(COMMAND ${ABIDIFF} --no-added-syms ${BASELINE} ${current}
                RESULT_VARIABLE breaks OUTPUT_VARIABLE break_report ERROR_VARIABLE errors)
if(NOT breaks MATCHES "^[0-9]+$")
  message(FATAL_ERROR "abidiff did not run: ${breaks}\n${errors}")
endif()
math(EXPR failed "${breaks} & 3")
if(NOT failed EQUAL 0)
  message(FATAL_ERROR "abidiff failed (${breaks}):\n${break_report}${errors}")
endif()
if(NOT breaks EQUAL 0)
  message(FATAL_ERROR
          "the binary interface differs from the baseline ${BASELINE} (abidiff status "
          "${breaks}):\n${break_report}\n"
          "A change that breaks modules built against the last release lands only with a new "
          "minor version (while the version is 0.x; else a new major version), a CHANGELOG "
          "entry and a new baseline: `cmake --build <build dir> --target abi-baseline`.")
endif()

execute_process(COMMAND ${ABIDIFF} ${BASELINE} ${current}
                RESULT_VARIABLE changes OUTPUT_VARIABLE report ERROR_VARIABLE errors)
if(changes EQUAL 0)
  message(STATUS "the binary interface is the baseline's")
else()
  message(STATUS "the binary interface is the baseline's with additions (abidiff status "
                 "${changes}); the release that ships them updates the baseline:\n${report}")
endif()
