cmake_minimum_required(VERSION 3.25)
# Checks the include layering of the library's folders: every
# `#include "..."` of a file in a folder of the table must name a header of a
# folder that the table lets it include. The table is the README's
# (between the include-layering markers), so that it has one home.
#   cmake -DSOURCE_DIR=<source tree> -P check_layering.cmake
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCH "<!-- include-layering-begin -->(.*)<!-- include-layering-end -->" table
       "${readme}")
if(NOT table)
  message(FATAL_ERROR "README.md has no include-layering table")
endif()
string(REPLACE "\n" ";" rows "${CMAKE_MATCH_1}")
set(folders "")
foreach(row IN LISTS rows)
  if(row MATCHES "^\\| *([a-z]+) *\\| *([a-z, ]+) *\\|$" AND NOT CMAKE_MATCH_1 STREQUAL "Folder")
    set(folder ${CMAKE_MATCH_1})
    string(REPLACE " " "" allowed "${CMAKE_MATCH_2}")
    string(REPLACE "," ";" allowed "${allowed}")
    list(APPEND folders ${folder})
    set(allowed_${folder} ${allowed})
  endif()
endforeach()
list(LENGTH folders count)
if(count LESS 2)
  message(FATAL_ERROR "the include-layering table has no rows")
endif()

# The folder a quoted include names: the public headers are include's.
function(target_folder header out)
  if(header MATCHES "^qvdynamic")
    set(${out} include PARENT_SCOPE)
  elseif(header MATCHES "^([a-z_]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(violations "")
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
      if(NOT target IN_LIST allowed_${folder})
        list(APPEND violations "${file}: #include \"${header}\" (${folder} may not include ${target})")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every library folder is in the table.
foreach(dir runtime guts value text formats dictionary library include)
  if(NOT dir IN_LIST folders)
    list(APPEND violations "README.md: the include-layering table has no row for ${dir}")
  endif()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "include layering broken:\n  ${text}")
endif()
message(STATUS "include layering holds for: ${folders}")
