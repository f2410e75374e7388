cmake_minimum_required(VERSION 3.25)
# Checks the include layering of the library's folders: every
# `#include "..."` of a file in a folder of the table must name a header of a
# folder that the table lets it include, a public header counting as the
# folder that implements it; and no two groups may depend on each other. The
# tables are docs/layering.md's (between its markers).
#   cmake -DSOURCE_DIR=<source tree> -P check_layering.cmake
set(data_file ${SOURCE_DIR}/docs/layering.md)
file(READ ${data_file} data)

# The rows of the table between the markers named `name`.
function(table_rows name out)
  string(REGEX MATCH "<!-- ${name}-begin -->(.*)<!-- ${name}-end -->" table "${data}")
  if(NOT table)
    message(FATAL_ERROR "docs/layering.md has no ${name} table")
  endif()
  string(REPLACE "\n" ";" rows "${CMAKE_MATCH_1}")
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

table_rows(include-layering rows)
set(folders "")
foreach(row IN LISTS rows)
  if(row MATCHES "^\\| *([a-z]+) *\\| *([a-z]+) *\\| *([a-z, ]+) *\\|$"
     AND NOT CMAKE_MATCH_1 STREQUAL "Folder")
    set(folder ${CMAKE_MATCH_1})
    set(group_${folder} ${CMAKE_MATCH_2})
    string(REPLACE " " "" allowed "${CMAKE_MATCH_3}")
    string(REPLACE "," ";" allowed "${allowed}")
    list(APPEND folders ${folder})
    set(allowed_${folder} ${allowed})
  endif()
endforeach()
list(LENGTH folders count)
if(count LESS 2)
  message(FATAL_ERROR "the include-layering table has no rows")
endif()

table_rows(public-headers rows)
set(public_headers "")
foreach(row IN LISTS rows)
  if(row MATCHES "^\\| *([a-z_./]+\\.h) *\\| *([a-z]+) *\\|$")
    string(REPLACE "/" "_" key "${CMAKE_MATCH_1}")
    string(REPLACE "." "_" key "${key}")
    set(implemented_${key} ${CMAKE_MATCH_2})
    list(APPEND public_headers ${CMAKE_MATCH_1})
  endif()
endforeach()

set(violations "")

# The folder a quoted include depends on: a public header's implementing
# folder, or the folder it names.
function(target_folder header out)
  if(header MATCHES "^qvdynamic")
    string(REPLACE "/" "_" key "${header}")
    string(REPLACE "." "_" key "${key}")
    if(DEFINED implemented_${key})
      set(${out} ${implemented_${key}} PARENT_SCOPE)
    else()
      set(${out} "?${header}" PARENT_SCOPE)
    endif()
  elseif(header MATCHES "^([a-z_]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.c
       ${SOURCE_DIR}/${folder}/*.inl)
  if(folder STREQUAL "include")
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/include/*.h)
  endif()
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
      target_folder("${header}" target)
      # A name without a folder is beside the including file: its own folder.
      if(target STREQUAL "")
        set(target ${folder})
      endif()
      # The public headers include one another freely: they are one folder.
      if(folder STREQUAL "include")
        continue()
      endif()
      if(target MATCHES "^\\?")
        list(APPEND violations "${file}: #include \"${header}\" (a public header without a row)")
      elseif(NOT target IN_LIST allowed_${folder})
        list(APPEND violations "${file}: #include \"${header}\" (${folder} may not include ${target})")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every edge between two groups goes one way.
foreach(a IN LISTS folders)
  foreach(b IN LISTS allowed_${a})
    if(NOT b STREQUAL a AND b IN_LIST folders AND a IN_LIST allowed_${b}
       AND NOT group_${a} STREQUAL group_${b})
      list(APPEND violations
           "docs/layering.md: ${a} and ${b} may include each other but are not one group")
    endif()
  endforeach()
endforeach()

# Every library folder is in the table, every public header in the other.
foreach(dir runtime guts value text formats dictionary library include)
  if(NOT dir IN_LIST folders)
    list(APPEND violations "docs/layering.md: the include-layering table has no row for ${dir}")
  endif()
endforeach()
file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}/include ${SOURCE_DIR}/include/*.h)
list(APPEND headers qvdynamic/version.h)  # generated into the build tree
foreach(header IN LISTS headers)
  if(NOT header IN_LIST public_headers)
    list(APPEND violations "docs/layering.md: the public-headers table has no row for ${header}")
  endif()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "include layering broken:\n  ${text}")
endif()
message(STATUS "include layering holds for: ${folders}")
