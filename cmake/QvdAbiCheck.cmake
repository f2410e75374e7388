# Compares the binary interface of the built shared library with the baseline
# in the source tree (abi/), or writes the baseline. Run by the abi_check test
# and the abi-baseline target:
#
#   cmake -DMODE=check|update -DABIDW=<abidw> -DABIDIFF=<abidiff>
#         -DLIBRARY=<libqvdynamic.so> -DBASELINE=<abi/....abi>
#         -DHEADERS=<public header folders> -DWORK=<scratch folder> -P QvdAbiCheck.cmake
#
# The interface is what abidw reads from the library's debug information:
# every exported symbol, the declaration (return and parameter types) of
# every exported function, and the layout of every type that the public
# headers declare and an exported function reaches (sizes, offsets, members,
# virtual slots, enumerators). The check fails on any change to it other than
# added symbols, which it reports.
#
# --exported-interfaces-only makes abidw tie each exported function to its
# declaration: reading the whole debug information, abidw 2.2 leaves some C
# functions that several translation units declare without their symbol
# (19 to 28 of the library's), and abidiff then compares only their names. The corpus is refused (baseline or current) when an exported
# function still has no declaration, so that such a hole cannot come back
# with another abidw. Without source lines and with translation units named by
# their file names only, the baseline depends on the interface, not on where
# the tree is or how its lines move: rewriting it from an unchanged tree gives
# the same file.
set(abidw_options --exported-interfaces-only --drop-private-types --no-corpus-path
                  --no-comp-dir-path --no-show-locs --short-locs --type-id-style hash)
foreach(dir IN LISTS HEADERS)
  list(APPEND abidw_options --headers-dir ${dir})
endforeach()

# Fails unless every function symbol of the corpus `file` has a declaration.
function(require_declarations file what)
  file(READ ${file} corpus)
  string(REGEX MATCH "<elf-function-symbols>.*</elf-function-symbols>" symbols "${corpus}")
  string(REGEX MATCHALL "<elf-symbol name='[^']+'" names "${symbols}")
  string(REGEX MATCHALL "elf-symbol-id='[^']+'" ties "${corpus}")
  string(REPLACE "elf-symbol-id=" "" ties "${ties}")
  set(missing "")
  foreach(name IN LISTS names)
    string(REPLACE "<elf-symbol name=" "" name "${name}")
    list(FIND ties "${name}" found)
    if(found EQUAL -1)
      list(APPEND missing "${name}")
    endif()
  endforeach()
  list(LENGTH names count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${what} ${file} lists no exported function")
  endif()
  if(missing)
    list(LENGTH missing holes)
    string(REPLACE ";" "\n  " missing "${missing}")
    message(FATAL_ERROR
            "${what} ${file} ties no declaration to ${holes} of its ${count} exported functions, "
            "so their signatures would not be compared:\n  ${missing}")
  endif()
endfunction()

function(write_abi output)
  execute_process(COMMAND ${ABIDW} ${abidw_options} --out-file ${output} ${LIBRARY}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "abidw failed (${result}) on ${LIBRARY}:\n${out}${err}")
  endif()
  require_declarations(${output} "the interface read from ${LIBRARY} in")
endfunction()

file(MAKE_DIRECTORY ${WORK})
set(current ${WORK}/current.abi)
write_abi(${current})

if(MODE STREQUAL "update")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${current} ${BASELINE}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot write ${BASELINE}")
  endif()
  message(STATUS "wrote the ABI baseline ${BASELINE}")
  return()
endif()

if(NOT EXISTS ${BASELINE})
  message(FATAL_ERROR "there is no ABI baseline ${BASELINE}; write it with "
                      "`cmake --build <build dir> --target abi-baseline`")
endif()
require_declarations(${BASELINE} "the baseline")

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
