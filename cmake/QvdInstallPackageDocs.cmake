# Run by `cmake --install` once for each component: installs the licence.
# In a Debian package made by cpack every package has its own
# usr/share/doc/<package>/ with the machine-readable copyright file and the
# changelog; any other installation (an archive, a prefix, the package of a
# project that builds qvdynamic as its subproject) gets the licence once, as
# <docdir>/LICENSE, with the runtime component.
# Set before it runs: QVD_DOC_COMPONENT, QVD_DOC_PACKAGE (the component's
# Debian package), QVD_DOC_DEBIAN (the folder of copyright and changelog.gz,
# which the top-level configuration writes), QVD_DOC_LICENSE and QVD_DOC_DIR.
if("$ENV{DESTDIR}" MATCHES "/_CPack_Packages/[^/]+/DEB/"
   AND EXISTS "${QVD_DOC_DEBIAN}/copyright" AND EXISTS "${QVD_DOC_DEBIAN}/changelog.gz")
  file(INSTALL "${QVD_DOC_DEBIAN}/copyright" "${QVD_DOC_DEBIAN}/changelog.gz"
       DESTINATION "${CMAKE_INSTALL_PREFIX}/share/doc/${QVD_DOC_PACKAGE}")
elseif(QVD_DOC_COMPONENT STREQUAL "runtime")
  if(IS_ABSOLUTE "${QVD_DOC_DIR}")
    set(docdir "${QVD_DOC_DIR}")
  else()
    set(docdir "${CMAKE_INSTALL_PREFIX}/${QVD_DOC_DIR}")
  endif()
  file(INSTALL "${QVD_DOC_LICENSE}" DESTINATION "${docdir}")
endif()
