# What `cmake --install` puts where, and the Debian package CPack makes of
# it: the builder in bin/, the stubs it appends packages to in lib/veyrand/
# (where the builder looks first, relative to itself) with the helper
# that `try` runs inside DOSBox, its manual page.
include(GNUInstallDirs)

# The manual page, written at build time from the builder's --help texts.
find_program(VEYRAND_HELP2MAN help2man REQUIRED)
set(VEYRAND_MAN_PAGE ${CMAKE_BINARY_DIR}/veyrand-pack.1)
add_custom_command(OUTPUT ${VEYRAND_MAN_PAGE}
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/ManPage.sh $<TARGET_FILE:veyrand-pack> ${PROJECT_VERSION}
          ${VEYRAND_MAN_PAGE}
  DEPENDS veyrand-pack ${PROJECT_SOURCE_DIR}/cmake/ManPage.sh
  COMMENT "Writing the manual page of veyrand-pack" VERBATIM)
add_custom_target(veyrand-pack-man ALL DEPENDS ${VEYRAND_MAN_PAGE})

install(TARGETS veyrand-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS veyrand-install RUNTIME DESTINATION lib/veyrand)
install(PROGRAMS ${CMAKE_BINARY_DIR}/bin/INSTALL.EXE DESTINATION lib/veyrand)
# The helper that runs an MS-DOS installer inside DOSBox for `try`.
install(PROGRAMS ${VEYRAND_DOS_HELPER} DESTINATION lib/veyrand)
# The FreeDOS boot floppy that `try` boots under QEMU, with its GPL notice
# and checksum.
install(FILES ${CMAKE_BINARY_DIR}/bin/freedos/freedos-boot-1440k.img
              ${CMAKE_BINARY_DIR}/bin/freedos/NOTICE ${CMAKE_BINARY_DIR}/bin/freedos/SHA256SUMS
        DESTINATION lib/veyrand/freedos)
install(FILES ${VEYRAND_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veyrand)
set(CPACK_PACKAGE_VENDOR "Veyrand")
set(CPACK_PACKAGE_CONTACT "Veyrand maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builder of self-contained update installers")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The libraries the builder links (the C++ runtime, the TOML reader), as
# dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What `try` runs MS-DOS installers on: FreeDOS under QEMU, or DOSBox.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qemu-system-x86, dosbox")
include(CPack)
