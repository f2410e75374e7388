# Compiler settings shared by the library and everything built beside it.

# Warnings, and the floating-point rules the library's arithmetic relies on:
# every double operation rounds on its own (no fused multiply-add), and on
# 32-bit x86 doubles are computed in SSE2 registers, not in the x87 unit's
# 80-bit ones.
function(qvd_common_options target)
  target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-Wall -Wextra -ffp-contract=off>
      $<$<COMPILE_LANG_AND_ID:C,GNU,Clang>:-Wall -Wextra>)
  if(QVDYNAMIC_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
  endif()
  if(WIN32)
    target_compile_definitions(${target} PRIVATE NOMINMAX WIN32_LEAN_AND_MEAN)
  endif()
endfunction()

# The library itself: C++17, the public headers and the source tree's
# folders on the include path.
function(qvd_library_options target)
  qvd_common_options(${target})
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
