# What `cmake --install` puts where, and the Debian package CPack makes of
# it: the builder in bin/, the stubs it appends packages to in lib/veyrand/
# (where the builder looks first, relative to itself) with the helper
# that `try` runs inside DOSBox, its manual page, and the copyright file
# and changelog that a Debian package carries in its doc/ folder.
include(GNUInstallDirs)

set(CPACK_PACKAGE_CONTACT "Veyrand maintainers <maintainers@veyrand.invalid>")

# The manual page, written at build time from the builder's --help texts,
# and compressed as Debian keeps manual pages (-n: no name or time inside,
# so the same page gives the same bytes).
find_program(VEYRAND_HELP2MAN help2man REQUIRED)
find_program(VEYRAND_GZIP gzip REQUIRED)
set(VEYRAND_MAN_PAGE ${CMAKE_BINARY_DIR}/veyrand-pack.1)
add_custom_command(OUTPUT ${VEYRAND_MAN_PAGE} ${VEYRAND_MAN_PAGE}.gz
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/ManPage.sh $<TARGET_FILE:veyrand-pack> ${PROJECT_VERSION}
          ${VEYRAND_MAN_PAGE}
  COMMAND ${VEYRAND_GZIP} -9nkf ${VEYRAND_MAN_PAGE}
  DEPENDS veyrand-pack ${PROJECT_SOURCE_DIR}/cmake/ManPage.sh ${PROJECT_SOURCE_DIR}/cmake/veyrand-pack.h2m
  COMMENT "Writing the manual page of veyrand-pack" VERBATIM)
# The changelog of a package that is its own upstream: one entry for the
# version, dated when the build was configured (or by SOURCE_DATE_EPOCH).
string(TIMESTAMP VEYRAND_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${VEYRAND_GZIP} -9nkf ${CMAKE_BINARY_DIR}/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/changelog VERBATIM)
add_custom_target(veyrand-pack-man ALL DEPENDS ${VEYRAND_MAN_PAGE}.gz ${CMAKE_BINARY_DIR}/changelog.gz)

install(TARGETS veyrand-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS veyrand-install RUNTIME DESTINATION lib/veyrand)
# The arm64 stub is a program of another processor, which this system
# copies and never runs.
if(VEYRAND_ARM64_STUB)
  install(PROGRAMS ${VEYRAND_ARM64_STUB} DESTINATION lib/veyrand)
endif()
# The MS-DOS stub and the helper that runs an MS-DOS installer inside DOSBox
# for `try` are read, never run, on this system: plain files.
install(FILES ${CMAKE_BINARY_DIR}/bin/INSTALL.EXE ${VEYRAND_DOS_HELPER} DESTINATION lib/veyrand)
# So is the Windows stub, where mingw-w64 built it.
if(TARGET veyrand-windows-stub)
  install(FILES ${CMAKE_BINARY_DIR}/bin/veyrand-install-windows.exe DESTINATION lib/veyrand)
endif()
install(FILES ${VEYRAND_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The host stubs are static by design (an installer needs nothing but the
# kernel where it runs), and the arm64 one is for arm64 machines whatever
# the package's architecture; the package tells the Debian checker so.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
  DESTINATION share/lintian/overrides RENAME veyrand)
# The FreeDOS boot floppy that `try` boots under QEMU, with its GPL notice
# and checksum.
install(FILES ${CMAKE_BINARY_DIR}/bin/freedos/freedos-boot-1440k.img
              ${CMAKE_BINARY_DIR}/bin/freedos/NOTICE ${CMAKE_BINARY_DIR}/bin/freedos/SHA256SUMS
        DESTINATION lib/veyrand/freedos)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veyrand)
set(CPACK_PACKAGE_VENDOR "Veyrand")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builder of self-contained update installers")
# The extended description, under the summary line.
set(CPACK_PACKAGE_DESCRIPTION "veyrand-pack builds a single executable that updates an installed
application: it carries a package of binary delta patches, new files and
deletions, appended to an installer stub for Linux, for 64-bit Windows or
for real-mode MS-DOS. It also lists what an installer holds, checks which
version of each file a directory holds, rehearses an MS-DOS installer on
FreeDOS under QEMU (whose boot floppy it carries) or under DOSBox, and a
Windows installer under wine.")
# try runs MS-DOS installers under DOSBox, or on FreeDOS, a real DOS kernel,
# under QEMU with its disks made by mtools and dosfstools, arm64 installers
# under qemu-aarch64 of qemu-user, and Windows installers under wine.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS dosbox)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qemu-system-x86, mtools, dosfstools, qemu-user, wine")
# The builder's symbols stay out of the package, as Debian wants.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The libraries the builder links (the C++ runtime, the TOML reader), as
# dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
