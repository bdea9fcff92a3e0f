# Installation and the Debian package.
#
#   PREFIX/bin                         the programs
#   PREFIX/lib/<arch>/orvane/archiver  the stand-in archiver the launchers load
#   PREFIX/share/orvane                the program's shared files; its presence tells an
#                                      installed program from a build tree
#   PREFIX/share/{applications,icons,man,bash-completion,doc}
include(GNUInstallDirs)

set(ORVANE_PROGRAMS orvane orvane-cli tavisk-server qlzip qlunzip)
# The compressor stand-ins are found in the program's own directory, so they sit beside it.
foreach(t IN ITEMS wcomp wdcomp)
  if(TARGET ${t})
    list(APPEND ORVANE_PROGRAMS ${t})
  endif()
endforeach()
install(TARGETS ${ORVANE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Programs a target installs under further names (the 64-bit names of the compressors).
get_property(extra_names GLOBAL PROPERTY ORVANE_INSTALL_EXTRA_PROGRAMS)
if(extra_names)
  install(PROGRAMS ${extra_names} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(ORVANE_ARCHIVER_DIR ${CMAKE_INSTALL_LIBDIR}/orvane/archiver)
install(TARGETS qlcl32 qlcline LIBRARY DESTINATION ${ORVANE_ARCHIVER_DIR})
install(TARGETS quellar32 RUNTIME DESTINATION ${ORVANE_ARCHIVER_DIR})

# The manual page and the completion script of orvane-cli come from its own command table.
set(docs ${CMAKE_BINARY_DIR}/docs)
add_custom_command(
  OUTPUT ${docs}/orvane-cli.1 ${docs}/orvane-cli.bash
  COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}
  COMMAND $<TARGET_FILE:orvane-cli> --man > ${docs}/orvane-cli.1
  COMMAND $<TARGET_FILE:orvane-cli> --completion bash > ${docs}/orvane-cli.bash
  DEPENDS orvane-cli
  COMMENT "Writing orvane-cli's manual page and completion script"
  VERBATIM)
add_custom_target(orvane_docs ALL DEPENDS ${docs}/orvane-cli.1 ${docs}/orvane-cli.bash)

set(pkg ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${docs}/orvane-cli.1 ${pkg}/orvane.1 ${pkg}/tavisk-server.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${docs}/orvane-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME orvane-cli)
install(FILES ${pkg}/orvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pkg}/orvane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${pkg}/orvane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/server/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The bundled Breeze icons' notice and licence.
set(icons ${PROJECT_SOURCE_DIR}/src/ui/windows/icons)
install(FILES ${icons}/README ${icons}/COPYING.breeze ${icons}/LICENSE.LGPL-3 ${icons}/LICENSE.GPL-3
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/icons)

# The Debian package. Its maintainer scripts register the archiver for the launchers.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "orvane")
set(CPACK_PACKAGE_CONTACT "orvane maintainers <orvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "administration client of the Tavisk library database server")
set(CPACK_PACKAGE_DESCRIPTION
    "orvane connects to one Tavisk server and maintains what it serves: databases, users and\n"
    "access schemes, server-wide settings, term banks and word lists, backups, the master\n"
    "file's check and reorganization, conversion of incoming ISO 2709, dBASE and tagged-text\n"
    "files, and label layouts. Persian, right-to-left interface. With orvane-cli (the same\n"
    "workflows from a console), tavisk-server (a stand-in server for trials), qlzip/qlunzip.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as a plug-in, so the library scan does not see it: the SVG icons need it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core | fonts-dejavu-core")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(ORVANE_INSTALLED_ARCHIVER ${CPACK_PACKAGING_INSTALL_PREFIX}/${ORVANE_ARCHIVER_DIR}/quellar32.exe)
configure_file(${pkg}/postinst.in ${CMAKE_BINARY_DIR}/packaging/postinst @ONLY)
configure_file(${pkg}/prerm.in ${CMAKE_BINARY_DIR}/packaging/prerm @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/packaging/postinst ${CMAKE_BINARY_DIR}/packaging/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
