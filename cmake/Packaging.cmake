# Manual pages and the Debian package. Included at the end of the top
# CMakeLists.txt, after every program has its install rule.

set(VORNAKEL_MAN_PAGES vornakel.1 vornakel-ini.1 vornakel-lastcall.1
                       vornakel-callers.1)

# Debian keeps manual pages and changelogs compressed (gzip -9n, so that the
# bytes do not depend on the build time). Where gzip is missing the pages go
# in as they are; man reads both.
find_program(VORNAKEL_GZIP gzip)

# Appends to `files_var` the file to install for `source`: its gzip -9n copy
# `compressed` (made at build time) where gzip is found, else `source`.
function(vornakel_compressed source compressed files_var)
  if(UNIX AND VORNAKEL_GZIP)
    get_filename_component(folder ${compressed} DIRECTORY)
    get_filename_component(name ${compressed} NAME)
    add_custom_command(
      OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${VORNAKEL_GZIP} ${source}
              ${compressed}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    set(${files_var} ${${files_var}} ${compressed} PARENT_SCOPE)
  else()
    set(${files_var} ${${files_var}} ${source} PARENT_SCOPE)
  endif()
endfunction()

set(vornakel_man_files)
foreach(page ${VORNAKEL_MAN_PAGES})
  vornakel_compressed(${PROJECT_SOURCE_DIR}/man/${page}
                      ${CMAKE_BINARY_DIR}/man/${page}.gz vornakel_man_files)
endforeach()
add_custom_target(vornakel_man_pages ALL DEPENDS ${vornakel_man_files})
install(FILES ${vornakel_man_files}
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package is built by whoever installs it on their machines, so the
# maintainer is theirs to name: -DVORNAKEL_PACKAGE_MAINTAINER="Name <mail>".
# The default names no one: .invalid is a domain that never resolves (RFC
# 2606), yet the address is well-formed, as Debian's tools require.
set(VORNAKEL_PACKAGE_MAINTAINER
    "VORNAKEL packager <packager@vornakel.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
# Build folders configured before keep the earlier default, which lintian
# rejects; a name of the builder's own is kept.
if(VORNAKEL_PACKAGE_MAINTAINER STREQUAL
   "VORNAKEL maintainers <vornakel@localhost>")
  set_property(CACHE VORNAKEL_PACKAGE_MAINTAINER PROPERTY VALUE
               "VORNAKEL packager <packager@vornakel.invalid>")
endif()

# What Debian wants beside the programs: the licence as a machine-readable
# copyright file, the package's changelog, the reason for the static
# linking that lintian would otherwise report, and the example logrotate
# configuration. They belong to the package alone, so `cmake --install`
# leaves them out (component "debian", added to the package below).
set(vornakel_debian_release 1)
set(vornakel_debian_version ${PROJECT_VERSION}-${vornakel_debian_release})
set(vornakel_debian_dir ${CMAKE_BINARY_DIR}/debian)
set(vornakel_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/vornakel)

# The copyright file carries the text of LICENSE after its notice, as a
# DEP-5 paragraph: each line indented by one blank, an empty line as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE vornakel_license_lines)
set(VORNAKEL_COPYRIGHT "")
set(vornakel_license_text)
set(vornakel_in_text FALSE)
foreach(line IN LISTS vornakel_license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(VORNAKEL_COPYRIGHT ${CMAKE_MATCH_1})
  elseif(line MATCHES "^Permission ")
    set(vornakel_in_text TRUE)
  endif()
  if(vornakel_in_text AND line STREQUAL "")
    list(APPEND vornakel_license_text " .")
  elseif(vornakel_in_text)
    list(APPEND vornakel_license_text " ${line}")
  endif()
endforeach()
if(VORNAKEL_COPYRIGHT STREQUAL "" OR NOT vornakel_license_text)
  message(FATAL_ERROR "LICENSE has no copyright line or no licence text")
endif()
list(JOIN vornakel_license_text "\n" VORNAKEL_LICENSE_TEXT)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
               ${vornakel_debian_dir}/copyright @ONLY)

# A new version needs its own changelog entry: the top one must name it.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
     vornakel_changelog_top LIMIT_COUNT 1)
if(NOT vornakel_changelog_top MATCHES
   "^vornakel \\(${vornakel_debian_version}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog.in does not start with "
                      "an entry for ${vornakel_debian_version}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
               ${vornakel_debian_dir}/changelog.Debian @ONLY)
set(vornakel_changelog_files)
vornakel_compressed(${vornakel_debian_dir}/changelog.Debian
                    ${vornakel_debian_dir}/changelog.Debian.gz
                    vornakel_changelog_files)
add_custom_target(vornakel_debian_changelog ALL
                  DEPENDS ${vornakel_changelog_files})

install(FILES ${vornakel_debian_dir}/copyright ${vornakel_changelog_files}
        DESTINATION ${vornakel_doc_dir}
        COMPONENT debian EXCLUDE_FROM_ALL)
# The README and the examples it names: the node loop, the DOSBox kit
# (scripts, settings and the stand-ins' sources) and the logrotate file.
# Files under /usr/share/doc carry no execute bit in a Debian package, so
# the scripts go in 0644 too; a sysop copies them to the node and marks
# them executable there.
install(FILES ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${vornakel_doc_dir}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/example/bbs-nodes.sh
              ${PROJECT_SOURCE_DIR}/example/vornakel.logrotate
        DESTINATION ${vornakel_doc_dir}/examples
        COMPONENT debian EXCLUDE_FROM_ALL)
set(VORNAKEL_DOSBOX_KIT bbs bbs.asm dos-run dos.inc mailer mailer.asm
    node.conf)
list(TRANSFORM VORNAKEL_DOSBOX_KIT PREPEND ${PROJECT_SOURCE_DIR}/example/dosbox/
     OUTPUT_VARIABLE vornakel_dosbox_files)
install(FILES ${vornakel_dosbox_files}
        DESTINATION ${vornakel_doc_dir}/examples/dosbox
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME vornakel
        COMPONENT debian EXCLUDE_FROM_ALL)
# strip leaves the compiler's notes in .comment, which Debian's own
# stripping removes as well.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program vornakel vornakel-ini vornakel-lastcall vornakel-callers)
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
      if(EXISTS \"\${file}\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                \"\${file}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()"
  COMPONENT debian EXCLUDE_FROM_ALL)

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
LASTCALL.FD as text or JSON, vornakel-ini, which reads and sets keys
of a profile file such as SFBBS.INI from scripts, and vornakel-callers,
which lists the calls of VORNAKEL.LOG (rotated and compressed logs too)
as a table, JSON or CSV, as an ANSI last-callers bulletin for the BBS,
or as a web page for the BBS's web site.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORNAKEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${vornakel_debian_release})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Everything `cmake --install` puts in, then the files of the package alone.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};vornakel;ALL;/"
    "${CMAKE_BINARY_DIR};vornakel;debian;/")

# The programs are linked statically, so the package depends on no shared
# library; man-db only shows the pages.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "man-db")

include(CPack)
