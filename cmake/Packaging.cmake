# Manual pages and the Debian package. Included at the end of the top
# CMakeLists.txt, after every program has its install rule.

set(VORNAKEL_MAN_PAGES vornakel.1 vornakel-ini.1 vornakel-lastcall.1)

# Debian keeps manual pages compressed (gzip -9n, so that the bytes do not
# depend on the build time). Where gzip is missing the pages go in as they
# are; man reads both.
find_program(VORNAKEL_GZIP gzip)
set(vornakel_man_files)
foreach(page ${VORNAKEL_MAN_PAGES})
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  if(UNIX AND VORNAKEL_GZIP)
    set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(
      OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${VORNAKEL_GZIP} ${source}
              ${compressed}
      DEPENDS ${source}
      COMMENT "Compressing manual page ${page}"
      VERBATIM)
    list(APPEND vornakel_man_files ${compressed})
  else()
    list(APPEND vornakel_man_files ${source})
  endif()
endforeach()
add_custom_target(vornakel_man_pages ALL DEPENDS ${vornakel_man_files})
install(FILES ${vornakel_man_files}
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package is built by whoever installs it on their machines, so the
# maintainer is theirs to name: -DVORNAKEL_PACKAGE_MAINTAINER="Name <mail>".
set(VORNAKEL_PACKAGE_MAINTAINER "VORNAKEL maintainers <vornakel@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornakel)
set(CPACK_PACKAGE_VENDOR "VORNAKEL")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VORNAKEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "pass the current BBS caller to FrontDoor's LASTCALL.FD")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"VORNAKEL runs once per call, between the Spitfire BBS and the FrontDoor
mailer. It reads the caller from the node's SFDOORS.DAT, as set up in
SFBBS.INI, and writes name, city, user number, security level, speed,
node and call time as the record at the start of FrontDoor's LASTCALL.FD.
DOS drive letters are mapped to host folders through VORNAKEL_DRIVE_X.

The package also holds vornakel-lastcall, which shows the record in a
LASTCALL.FD as text or JSON, and vornakel-ini, which reads and sets keys
of a profile file such as SFBBS.INI from scripts.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORNAKEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The programs are linked statically, so the package depends on no shared
# library; man-db only shows the pages.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "man-db")

include(CPack)
