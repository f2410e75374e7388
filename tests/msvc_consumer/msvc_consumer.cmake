# The MSVC-ABI consumer test: a module built the way MSVC builds the
# product's modules (Clang for the *-pc-windows-msvc targets, linked by
# lld-link without a C or C++ runtime against an import library that
# llvm-dlltool makes from the export list) calls the DLL that this build made,
# under the emulator. Included from tests/CMakeLists.txt for Windows builds.
#
# Needs clang++, lld-link and llvm-dlltool on the build machine (Debian: the
# clang, lld and llvm packages); without them the test reports SKIPPED.

find_program(QVD_MSVC_CLANG NAMES clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15
             clang++-14)
find_program(QVD_LLD_LINK NAMES lld-link lld-link-19 lld-link-18 lld-link-17 lld-link-16
             lld-link-15 lld-link-14)
find_program(QVD_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-19 llvm-dlltool-18 llvm-dlltool-17
             llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14)

if(NOT QVD_MSVC_CLANG OR NOT QVD_LLD_LINK OR NOT QVD_LLVM_DLLTOOL)
  add_test(NAME msvc_consumer_test
           COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: clang++, lld-link or llvm-dlltool is missing")
  set_tests_properties(msvc_consumer_test PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QVD_MSVC_TRIPLE x86_64-pc-windows-msvc)
  set(QVD_MSVC_MACHINE x64)
  set(QVD_DLLTOOL_MACHINE i386:x86-64)
  set(QVD_KERNEL32_EXPORTS "ExitProcess\nGetStdHandle\nWriteFile\nGetCurrentThreadId\n")
else()
  set(QVD_MSVC_TRIPLE i686-pc-windows-msvc)
  set(QVD_MSVC_MACHINE x86)
  set(QVD_DLLTOOL_MACHINE i386)
  # __stdcall names carry their argument bytes; -k imports them without.
  set(QVD_KERNEL32_EXPORTS "ExitProcess@4\nGetStdHandle@4\nWriteFile@20\nGetCurrentThreadId@0\n")
endif()

set(QVD_MSVC_WORK ${CMAKE_CURRENT_BINARY_DIR}/msvc_consumer)
if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(QVD_MSVC_BIN ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
else()
  set(QVD_MSVC_BIN ${PROJECT_BINARY_DIR})
endif()
set(QVD_MSVC_EXE ${QVD_MSVC_BIN}/msvc_consumer.exe)

# The import libraries: the DLL's from the list of its exported C functions,
# and the three kernel32 functions that the module calls.
# QVD_MSVC_EXPORTS, the names one a line, serves msvc_exceptions.cmake too.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/exported_names.txt QVD_EXPORT_LINES)
set(QVD_MSVC_EXPORTS "")
foreach(line IN LISTS QVD_EXPORT_LINES)
  string(STRIP "${line}" line)
  if(NOT line STREQUAL "" AND NOT line MATCHES "^#")
    string(APPEND QVD_MSVC_EXPORTS "${line}\n")
  endif()
endforeach()
file(GENERATE OUTPUT ${QVD_MSVC_WORK}/qvdynamic.def
     CONTENT "LIBRARY $<TARGET_FILE_NAME:qvdynamic>\nEXPORTS\n${QVD_MSVC_EXPORTS}")
file(WRITE ${QVD_MSVC_WORK}/kernel32.def "LIBRARY kernel32.dll\nEXPORTS\n${QVD_KERNEL32_EXPORTS}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/exported_names.txt)

add_custom_command(
    OUTPUT ${QVD_MSVC_WORK}/qvdynamic.lib ${QVD_MSVC_WORK}/kernel32.lib
    COMMAND ${QVD_LLVM_DLLTOOL} -m ${QVD_DLLTOOL_MACHINE} -d ${QVD_MSVC_WORK}/qvdynamic.def
            -l ${QVD_MSVC_WORK}/qvdynamic.lib
    COMMAND ${QVD_LLVM_DLLTOOL} -m ${QVD_DLLTOOL_MACHINE} -k -d ${QVD_MSVC_WORK}/kernel32.def
            -l ${QVD_MSVC_WORK}/kernel32.lib
    DEPENDS ${QVD_MSVC_WORK}/qvdynamic.def ${QVD_MSVC_WORK}/kernel32.def
    COMMENT "Import libraries of the MSVC-ABI consumer"
    VERBATIM)

file(GLOB QVD_MSVC_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/include/*)
set(QVD_MSVC_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/consumer.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/module_support.h ${QVD_MSVC_HEADERS})
foreach(header IN LISTS QVD_PUBLIC_HEADERS)
  list(APPEND QVD_MSVC_DEPENDS ${PROJECT_SOURCE_DIR}/${header})
endforeach()

# No C or C++ runtime: no exceptions, no run-time type information, no
# guarded statics and no builtin byte functions (the module defines them).
add_custom_command(
    OUTPUT ${QVD_MSVC_WORK}/consumer.obj
    COMMAND ${QVD_MSVC_CLANG} --target=${QVD_MSVC_TRIPLE} -std=c++17 -O2 -Wall -Wextra -Werror
            -ffreestanding -nostdlibinc -fno-builtin -fno-exceptions -fno-rtti
            -fno-threadsafe-statics -isystem ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/include
            -I ${PROJECT_SOURCE_DIR}/include -I ${QVD_GENERATED_INCLUDE_DIR}
            -c ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/consumer.cpp
            -o ${QVD_MSVC_WORK}/consumer.obj
    DEPENDS ${QVD_MSVC_DEPENDS}
    COMMENT "Compiling the MSVC-ABI consumer for ${QVD_MSVC_TRIPLE}"
    VERBATIM)
add_custom_command(
    OUTPUT ${QVD_MSVC_EXE}
    COMMAND ${QVD_LLD_LINK} /nologo /machine:${QVD_MSVC_MACHINE} /subsystem:console
            /entry:mainCRTStartup /nodefaultlib /out:${QVD_MSVC_EXE} ${QVD_MSVC_WORK}/consumer.obj
            ${QVD_MSVC_WORK}/qvdynamic.lib ${QVD_MSVC_WORK}/kernel32.lib
    DEPENDS ${QVD_MSVC_WORK}/consumer.obj ${QVD_MSVC_WORK}/qvdynamic.lib
            ${QVD_MSVC_WORK}/kernel32.lib
    COMMENT "Linking the MSVC-ABI consumer"
    VERBATIM)
add_custom_target(msvc_consumer ALL DEPENDS ${QVD_MSVC_EXE})
add_dependencies(msvc_consumer qvdynamic)

add_test(NAME msvc_consumer_test COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${QVD_MSVC_EXE}
         WORKING_DIRECTORY ${QVD_MSVC_BIN})
set_tests_properties(msvc_consumer_test PROPERTIES
    PASS_REGULAR_EXPRESSION "msvc_consumer: all [0-9]+ checks passed"
    FAIL_REGULAR_EXPRESSION "FAIL |checks failed|wine: Unhandled|terminate|pure virtual")

# Every exported function is among the consumer's imports.
add_test(NAME msvc_consumer_imports_test
         COMMAND ${CMAKE_COMMAND} -DTOOL=${CMAKE_OBJDUMP} -DPROGRAM=${QVD_MSVC_EXE}
                 -DLIBRARY=$<TARGET_FILE_NAME:qvdynamic>
                 -DNAMES=${CMAKE_CURRENT_SOURCE_DIR}/exported_names.txt
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/check_imports.cmake)
