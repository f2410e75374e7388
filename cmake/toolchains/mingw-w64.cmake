# Cross-compiling for Windows with Debian's mingw-w64 compilers (the posix
# threading flavour, which std::thread needs), running the programs under
# Wine. QVD_MINGW_ARCH picks the target: i686 (32-bit, the default) or
# x86_64. The arch-named files beside this one set it.
if(NOT QVD_MINGW_ARCH)
  set(QVD_MINGW_ARCH i686)
endif()
# try_compile projects read this file again: hand them the architecture.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QVD_MINGW_ARCH)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${QVD_MINGW_ARCH})
set(QVD_MINGW_TRIPLET ${QVD_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${QVD_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QVD_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QVD_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${QVD_MINGW_TRIPLET}-objdump CACHE FILEPATH "objdump of the target")

set(CMAKE_FIND_ROOT_PATH /usr/${QVD_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime libraries. On x86-64 the GCC runtime, the C++ runtime and
# winpthread go into every DLL and program: exceptions unwind through the
# system's tables, across modules. On i686 the unwinder (dwarf-2) keeps a
# table of each copy's own frames, so an exception raised in the DLL could
# not reach its caller's handler if each had a static copy: there the GCC
# runtime stays one shared DLL, which with winpthread is shipped beside the
# library (QVD_RUNTIME_DLLS); the C++ runtime is still linked statically.
if(QVD_MINGW_ARCH STREQUAL "x86_64")
  set(QVD_RUNTIME_LINK_FLAGS "-static -static-libgcc -static-libstdc++")
  set(QVD_RUNTIME_DLLS "")
else()
  set(QVD_RUNTIME_LINK_FLAGS "-shared-libgcc -static-libstdc++")
  set(QVD_RUNTIME_DLLS libgcc_s_dw2-1.dll libwinpthread-1.dll)
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${QVD_RUNTIME_LINK_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${QVD_RUNTIME_LINK_FLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${QVD_RUNTIME_LINK_FLAGS}")

# Programs built here run under Wine (CTest and the custom commands use it).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# The command that prepares the emulator before the first test runs: it
# creates or updates the Wine prefix (WINEPREFIX, else ~/.wine) without
# asking anything.
set(QVD_EMULATOR_SETUP wineboot --init)
