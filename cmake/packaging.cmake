# What `cmake --install` puts where, and the packages CPack makes of it:
# on POSIX a Debian package and a tarball (cpack -G DEB, cpack -G TGZ), for
# Windows a zip (the package target). The DOS build makes its own zip
# (cmake/dos_program.cmake). The fixture writer, make-installation, is a
# tool of the tests and is not installed.
include(GNUInstallDirs)

set(PELK_MAINTAINER
    "pelkconv maintainers <maintainers@users.noreply.c-seed-b6245cb7.example>"
    CACHE STRING "The packages' maintainer: a name and an address")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PELK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # A zip a user unpacks: the program and the README beside it, the README
  # as a text file with CR LF line ends.
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/README.txt
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/README.md
            -DOUT=${PROJECT_BINARY_DIR}/README.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/text_file.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/cmake/text_file.cmake
    VERBATIM)
  add_custom_target(pelk_readme_txt ALL
                    DEPENDS ${PROJECT_BINARY_DIR}/README.txt)
  install(TARGETS pelkconv RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  include(CPack)
  return()
endif()

configure_file(doc/pelkconv.1.in ${PROJECT_BINARY_DIR}/pelkconv.1 @ONLY)
install(TARGETS pelkconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/pelkconv.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md examples/sample-installation.txt
              packaging/copyright packaging/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/gzip_docs.cmake)

# pelkconv_1.0.0_amd64.deb: a native package, so no Debian revision.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The extended description, under the synopsis (the project's
# description); CPack indents its lines for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The system operator of a board that runs the Pelk bulletin-board package
runs pelkconv once, in the directory of the board's version 11 files, when
the board moves to version 12. It asks at the console where the new files
go, then takes eight steps, each asked first: the system record, the caller
records, the message and file areas, the scheduled events, the batch-file
switches, the modem line, the node number and the text files under their
new names. The version 11 files are only read, never changed.")

include(CPack)
