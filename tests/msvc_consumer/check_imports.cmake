# Checks that the MSVC-ABI consumer imports every C function of the export
# list from the library, so that none is left out of its calls.
#
#   cmake -DTOOL=<objdump> -DPROGRAM=<exe> -DLIBRARY=<dll name> -DNAMES=<list file>
#         -P check_imports.cmake

cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)

foreach(variable TOOL PROGRAM LIBRARY NAMES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_imports.cmake needs -D${variable}=...")
  endif()
endforeach()

file(STRINGS "${NAMES}" lines)
set(expected "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(NOT line STREQUAL "" AND NOT line MATCHES "^#")
    list(APPEND expected "${line}")
  endif()
endforeach()

execute_process(COMMAND ${TOOL} -p "${PROGRAM}" RESULT_VARIABLE result OUTPUT_VARIABLE dump
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TOOL} -p ${PROGRAM} failed (${result}): ${errors}")
endif()
# objdump -p lists the names imported from a DLL after "DLL Name: <dll>", as
# "\t<vma>\t <hint>  <name>", up to a blank line.
string(FIND "${dump}" "DLL Name: ${LIBRARY}" start)
if(start LESS 0)
  message(FATAL_ERROR "${PROGRAM} imports nothing from ${LIBRARY}")
endif()
string(SUBSTRING "${dump}" ${start} -1 dump)
string(FIND "${dump}" "\n\n" end)
string(SUBSTRING "${dump}" 0 ${end} dump)
string(REGEX MATCHALL "\n\t[0-9a-fA-F]+\t +[0-9]+ +[^\n]+" entries "${dump}")
set(imported "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\n\t[0-9a-fA-F]+\t +[0-9]+ +" "" name "${entry}")
  list(APPEND imported "${name}")
endforeach()

set(missing "")
foreach(name IN LISTS expected)
  if(NOT name IN_LIST imported)
    string(APPEND missing "  not called: ${name}\n")
  endif()
endforeach()
list(LENGTH expected count)
if(missing)
  message(FATAL_ERROR "${PROGRAM} leaves exported functions out:\n${missing}")
endif()
message(STATUS "${PROGRAM} imports all ${count} exported functions")
