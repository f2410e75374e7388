# 32-bit Windows (i686), the product's own platform.
set(QVD_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
