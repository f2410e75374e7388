# Compiler settings shared by the library and everything built beside it.

# Warnings, and the floating-point rules the library's arithmetic relies on:
# every double operation rounds on its own (no fused multiply-add), and on
# 32-bit x86 doubles are computed in SSE2 registers, not in the x87 unit's
# 80-bit ones. Each flag goes only to the compilers that take it: GCC and
# Clang with the GNU command line get the GNU spellings, MSVC and clang-cl
# their own (MSVC computes doubles in SSE2 on 32-bit x86 by default and
# contracts nothing under /fp:precise); any other compiler gets none.
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$"
   AND NOT CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
  set(QVD_GNU_FLAGS ON)
else()
  set(QVD_GNU_FLAGS OFF)
endif()
if(MSVC)
  set(QVD_MSVC_FLAGS ON)
else()
  set(QVD_MSVC_FLAGS OFF)
endif()

function(qvd_common_options target)
  if(QVD_GNU_FLAGS)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -ffp-contract=off>
        $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
    if(QVDYNAMIC_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
      target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
  elseif(QVD_MSVC_FLAGS)
    target_compile_options(${target} PRIVATE /W4 /fp:precise)
    if(QVDYNAMIC_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  endif()
  if(WIN32)
    target_compile_definitions(${target} PRIVATE NOMINMAX WIN32_LEAN_AND_MEAN)
  endif()
endfunction()

# The library itself: C++17, the public headers and the source tree's
# folders on the include path; the reference-count mode of the build.
function(qvd_library_options target)
  qvd_common_options(${target})
  if(QVDYNAMIC_ATOMIC_COUNTS)
    target_compile_definitions(${target} PRIVATE QVD_ATOMIC_COUNTS=1)
  endif()
  target_compile_features(${target} PUBLIC cxx_std_17)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# Tests, tools and benchmarks: C++20.
function(qvd_tool_options target)
  qvd_common_options(${target})
  target_compile_features(${target} PRIVATE cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
endfunction()
