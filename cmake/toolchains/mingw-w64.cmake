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

# The GCC runtime, the C++ runtime and winpthread go into every DLL and
# program, so that nothing but system DLLs must be found beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here run under Wine (CTest and the custom commands use it).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# The command that prepares the emulator before the first test runs: it
# creates or updates the Wine prefix (WINEPREFIX, else ~/.wine) without
# asking anything.
set(QVD_EMULATOR_SETUP wineboot --init)
