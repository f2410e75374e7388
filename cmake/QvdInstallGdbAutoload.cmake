# Run by `cmake --install`: writes the gdb auto-load script of the library
# with the paths of this installation and installs it where gdb looks for it,
# <datadir>/gdb/auto-load followed by the library's own absolute path.
# Set before it runs: QVD_GDB_LIBRARY (the library's file name),
# QVD_GDB_LIBDIR, QVD_GDB_DATADIR, QVD_GDB_TEMPLATE and QVD_GDB_WORK.
set(prefix "${CMAKE_INSTALL_PREFIX}")
# An archive that cpack makes can be unpacked anywhere, so no absolute path
# of the library is known for it: the printers come without the script.
# (The Debian packages install into their final prefix, and get it.)
if(prefix MATCHES "/_CPack_Packages/[^/]+/(TGZ|TXZ|ZIP|TBZ2|7Z)/")
  message(STATUS "no gdb auto-load script in a relocatable archive")
  return()
endif()
if(IS_ABSOLUTE "${QVD_GDB_LIBDIR}")
  set(libdir "${QVD_GDB_LIBDIR}")
else()
  set(libdir "${prefix}/${QVD_GDB_LIBDIR}")
endif()
if(IS_ABSOLUTE "${QVD_GDB_DATADIR}")
  set(datadir "${QVD_GDB_DATADIR}")
else()
  set(datadir "${prefix}/${QVD_GDB_DATADIR}")
endif()
set(QVD_GDB_PRINTERS_DIR "${datadir}/qvdynamic/gdb")
set(script "${QVD_GDB_WORK}/gdb-auto-load/${QVD_GDB_LIBRARY}-gdb.py")
configure_file("${QVD_GDB_TEMPLATE}" "${script}" @ONLY)
file(INSTALL "${script}" DESTINATION "${datadir}/gdb/auto-load${libdir}")
