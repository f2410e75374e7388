# The MSVC-ABI module with C++ exceptions: built as msvc_consumer.cmake
# builds its module, but with MSVC's exception handling, against the C
# runtime DLL's exception entries and the test-hook build of the DLL
# (qvdynamic_hooks), whose allocations it makes fail. It catches what the
# dictionary's slots raise in MSVC's form. Included from tests/CMakeLists.txt
# for Windows builds.
#
# Needs clang++, lld-link and llvm-dlltool on the build machine (Debian: the
# clang, lld and llvm packages); without them the test reports SKIPPED.

# The tools and the export list are those msvc_consumer.cmake found and
# read, included just before this file.
if(NOT QVD_MSVC_CLANG OR NOT QVD_LLD_LINK OR NOT QVD_LLVM_DLLTOOL)
  add_test(NAME msvc_exceptions_test
           COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: clang++, lld-link or llvm-dlltool is missing")
  set_tests_properties(msvc_exceptions_test PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
  return()
endif()

# The C runtime DLL's entries: the raise and the frame handler of C++
# exceptions, type_info's table of functions (data), operator new and
# delete; on x86-64 also the frame handler of structured exceptions.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QVD_EH_TRIPLE x86_64-pc-windows-msvc)
  set(QVD_EH_MACHINE x64)
  set(QVD_EH_DLLTOOL_MACHINE i386:x86-64)
  set(QVD_EH_KERNEL32_EXPORTS
      "ExitProcess\nGetStdHandle\nWriteFile\nCreateThread\nWaitForSingleObject\nCloseHandle\n")
  set(QVD_EH_MSVCRT_EXPORTS "_CxxThrowException\n__CxxFrameHandler3\n__C_specific_handler\n")
  string(APPEND QVD_EH_MSVCRT_EXPORTS "??_7type_info@@6B@ DATA\n??2@YAPEAX_K@Z\n??3@YAXPEAX@Z\n")
  string(APPEND QVD_EH_MSVCRT_EXPORTS "__RTDynamicCast\n")
else()
  set(QVD_EH_TRIPLE i686-pc-windows-msvc)
  set(QVD_EH_MACHINE x86)
  set(QVD_EH_DLLTOOL_MACHINE i386)
  # __stdcall names carry their argument bytes; -k imports them without.
  # __cdecl names get their leading underscore from llvm-dlltool.
  set(QVD_EH_KERNEL32_EXPORTS "ExitProcess@4\nGetStdHandle@4\nWriteFile@20\nCreateThread@24\n")
  string(APPEND QVD_EH_KERNEL32_EXPORTS "WaitForSingleObject@8\nCloseHandle@4\n")
  set(QVD_EH_MSVCRT_EXPORTS "_CxxThrowException@8\n__CxxFrameHandler3\n")
  string(APPEND QVD_EH_MSVCRT_EXPORTS "??_7type_info@@6B@ DATA\n??2@YAPAXI@Z\n??3@YAXPAX@Z\n")
  string(APPEND QVD_EH_MSVCRT_EXPORTS "__RTDynamicCast\n")
endif()

set(QVD_EH_WORK ${CMAKE_CURRENT_BINARY_DIR}/msvc_exceptions)
if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(QVD_EH_BIN ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
else()
  set(QVD_EH_BIN ${PROJECT_BINARY_DIR})
endif()
set(QVD_EH_EXE ${QVD_EH_BIN}/msvc_exceptions.exe)

# The import libraries: the test-hook DLL's from the list of the exported C
# functions and its two test entries, msvcrt's and kernel32's.
file(GENERATE OUTPUT ${QVD_EH_WORK}/qvdynamic_hooks.def
     CONTENT "LIBRARY $<TARGET_FILE_NAME:qvdynamic_hooks>\nEXPORTS\n${QVD_MSVC_EXPORTS}\
QvdTestFailAllocationAfter\nQvdTestLiveGuts\n")
file(WRITE ${QVD_EH_WORK}/kernel32.def "LIBRARY kernel32.dll\nEXPORTS\n${QVD_EH_KERNEL32_EXPORTS}")
file(WRITE ${QVD_EH_WORK}/msvcrt.def "LIBRARY msvcrt.dll\nEXPORTS\n${QVD_EH_MSVCRT_EXPORTS}")

add_custom_command(
    OUTPUT ${QVD_EH_WORK}/qvdynamic_hooks.lib ${QVD_EH_WORK}/kernel32.lib
           ${QVD_EH_WORK}/msvcrt.lib
    COMMAND ${QVD_LLVM_DLLTOOL} -m ${QVD_EH_DLLTOOL_MACHINE} -d ${QVD_EH_WORK}/qvdynamic_hooks.def
            -l ${QVD_EH_WORK}/qvdynamic_hooks.lib
    COMMAND ${QVD_LLVM_DLLTOOL} -m ${QVD_EH_DLLTOOL_MACHINE} -k -d ${QVD_EH_WORK}/kernel32.def
            -l ${QVD_EH_WORK}/kernel32.lib
    COMMAND ${QVD_LLVM_DLLTOOL} -m ${QVD_EH_DLLTOOL_MACHINE} -k -d ${QVD_EH_WORK}/msvcrt.def
            -l ${QVD_EH_WORK}/msvcrt.lib
    DEPENDS ${QVD_EH_WORK}/qvdynamic_hooks.def ${QVD_EH_WORK}/kernel32.def
            ${QVD_EH_WORK}/msvcrt.def
    COMMENT "Import libraries of the MSVC-ABI module with exceptions"
    VERBATIM)

# The module's own shim headers first (MSVC's std::exception and its
# derived classes), then the consumer's for the rest.
file(GLOB QVD_EH_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/include/*
     ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/include_eh/*)
set(QVD_EH_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/exceptions.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/module_support.h ${QVD_EH_HEADERS})
foreach(header IN LISTS QVD_PUBLIC_HEADERS)
  list(APPEND QVD_EH_DEPENDS ${PROJECT_SOURCE_DIR}/${header})
endforeach()

# No C or C++ runtime library; MSVC's exception handling and run-time type
# information (dynamic_cast of the DLL's exception through msvcrt's
# __RTDynamicCast).
add_custom_command(
    OUTPUT ${QVD_EH_WORK}/exceptions.obj
    COMMAND ${QVD_MSVC_CLANG} --target=${QVD_EH_TRIPLE} -std=c++17 -O2 -Wall -Wextra -Werror
            -ffreestanding -nostdlibinc -fno-builtin -fexceptions -fcxx-exceptions
            -fno-threadsafe-statics -isystem ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/include_eh
            -isystem ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/include
            -I ${PROJECT_SOURCE_DIR}/include -I ${QVD_GENERATED_INCLUDE_DIR}
            -c ${CMAKE_CURRENT_SOURCE_DIR}/msvc_consumer/exceptions.cpp
            -o ${QVD_EH_WORK}/exceptions.obj
    DEPENDS ${QVD_EH_DEPENDS}
    COMMENT "Compiling the MSVC-ABI module with exceptions for ${QVD_EH_TRIPLE}"
    VERBATIM)
add_custom_command(
    OUTPUT ${QVD_EH_EXE}
    COMMAND ${QVD_LLD_LINK} /nologo /machine:${QVD_EH_MACHINE} /subsystem:console
            /entry:mainCRTStartup /nodefaultlib /out:${QVD_EH_EXE} ${QVD_EH_WORK}/exceptions.obj
            ${QVD_EH_WORK}/qvdynamic_hooks.lib ${QVD_EH_WORK}/msvcrt.lib
            ${QVD_EH_WORK}/kernel32.lib
    DEPENDS ${QVD_EH_WORK}/exceptions.obj ${QVD_EH_WORK}/qvdynamic_hooks.lib
            ${QVD_EH_WORK}/msvcrt.lib ${QVD_EH_WORK}/kernel32.lib
    COMMENT "Linking the MSVC-ABI module with exceptions"
    VERBATIM)
add_custom_target(msvc_exceptions ALL DEPENDS ${QVD_EH_EXE})
add_dependencies(msvc_exceptions qvdynamic_hooks)

add_test(NAME msvc_exceptions_test COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${QVD_EH_EXE}
         WORKING_DIRECTORY $<TARGET_FILE_DIR:qvdynamic_hooks>)
set_tests_properties(msvc_exceptions_test PROPERTIES
    PASS_REGULAR_EXPRESSION "msvc_exceptions: all [0-9]+ checks passed"
    FAIL_REGULAR_EXPRESSION "FAIL |checks failed|wine: Unhandled|terminate|pure virtual")
