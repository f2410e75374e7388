# Reads the export table of the built library and compares its plain names
# (the C functions; C++ names are mangled and start with "_") with the list
# in NAMES, both ways, and checks that the only C++ names are those of
# KeyErrorException (its type information and members), so that no C++
# function is part of the binary interface. On Windows it also checks that every DLL that the
# library and the given programs import is either beside them (and checked
# in turn) or a system DLL: the compiler's runtime DLLs ("lib...dll"), which a
# clean Windows lacks, must be shipped beside.
#
#   cmake -DFORMAT=pe|elf -DTOOL=<objdump or nm> -DLIBRARY=<file>
#         -DNAMES=<list file> [-DPROGRAMS=<file>;...] -P check_exports.cmake

cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)

foreach(variable FORMAT TOOL LIBRARY NAMES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_exports.cmake needs -D${variable}=...")
  endif()
endforeach()

# The expected names: every line that is neither empty nor a comment.
file(STRINGS "${NAMES}" lines)
set(expected "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  list(APPEND expected "${line}")
endforeach()

function(run_tool output)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE text
                  ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${ARGN} failed (${result}): ${errors}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

# The exported names, one list element each.
set(exported "")
if(FORMAT STREQUAL "pe")
  # objdump -p lists the export table's names after the heading
  # "[Ordinal/Name Pointer] Table", as "\t[   3] Name", up to a blank line.
  run_tool(dump -p "${LIBRARY}")
  string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
  if(start LESS 0)
    message(FATAL_ERROR "${LIBRARY} has no export table")
  endif()
  string(SUBSTRING "${dump}" ${start} -1 dump)
  string(FIND "${dump}" "\n\n" end)
  string(SUBSTRING "${dump}" 0 ${end} dump)
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" entries "${dump}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${entry}")
    list(APPEND exported "${name}")
  endforeach()
elseif(FORMAT STREQUAL "elf")
  # nm -D --defined-only prints "address type name".
  run_tool(dump -D --defined-only "${LIBRARY}")
  string(REPLACE "\n" ";" entries "${dump}")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
      list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "FORMAT is pe or elf, not ${FORMAT}")
endif()

set(failures "")
foreach(name IN LISTS expected)
  if(NOT name IN_LIST exported)
    string(APPEND failures "  not exported under its plain name: ${name}\n")
  endif()
endforeach()
foreach(name IN LISTS exported)
  if(NOT name MATCHES "^_" AND NOT name IN_LIST expected)
    string(APPEND failures "  exported but not in ${NAMES}: ${name}\n")
  elseif(name MATCHES "^_" AND NOT name MATCHES "17KeyErrorException")
    string(APPEND failures "  a C++ name other than KeyErrorException's is exported: ${name}\n")
  endif()
endforeach()

if(FORMAT STREQUAL "pe")
  # Every imported DLL is a system DLL or lies beside the importer; those
  # beside it are checked in turn.
  set(pending "${LIBRARY}" ${PROGRAMS})
  set(checked "")
  while(pending)
    list(POP_FRONT pending file)
    list(APPEND checked "${file}")
    get_filename_component(folder "${file}" DIRECTORY)
    run_tool(dump -p "${file}")
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
    foreach(import IN LISTS imports)
      string(REPLACE "DLL Name: " "" dll "${import}")
      if(EXISTS "${folder}/${dll}")
        if(NOT "${folder}/${dll}" IN_LIST checked AND NOT "${folder}/${dll}" IN_LIST pending)
          list(APPEND pending "${folder}/${dll}")
        endif()
      elseif(dll MATCHES "^[Ll][Ii][Bb]")
        string(APPEND failures "  ${file} needs the runtime DLL ${dll}, which is not beside it\n")
      endif()
    endforeach()
  endwhile()
endif()

list(LENGTH expected expected_count)
if(failures)
  message(FATAL_ERROR "export check of ${LIBRARY} failed:\n${failures}")
endif()
message(STATUS "${LIBRARY}: all ${expected_count} names exported, nothing else plain")
