# Two Debian packages from one install: "corvanta" (the programs, the shared
# library, the udev rule and the desktop files) and "libveracomms-dev" (what
# building against the library needs). cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvanta)
set(CPACK_PACKAGE_VENDOR Kestrum)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kestrum service tools <service-tools@kestrum.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The packaged library's own soname goes into the package's shlibs file, so
# that dpkg-shlibdeps finds it for programs built against it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME corvanta)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
# The loader's cache learns of the library through dpkg's trigger.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "service tool for Kestrum ID card printers
Corvanta finds a Kestrum direct-to-card printer on USB or on the network and
reads its identity, status, errors and sensors, changes its settings, prints
test cards, encodes magnetic stripes, updates its software and saves its
diagnostic report. corvanta-cli does the same from scripts; its doctor command
says why an attached printer cannot be used. A udev rule lets the user logged
in at the computer open the printers without root.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libveracomms-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "corvanta (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "development files of veracomms, the Kestrum card printer protocol library
veracomms speaks the command protocol of Kestrum ID card printers over USB,
TCP or into a file. This package holds its header, its pkg-config file and
its CMake package (find_package(veracomms)).")

# Every package carries its copyright and changelog, as Debian requires.
set(DOC_OUT ${CMAKE_CURRENT_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${DOC_OUT}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOC_OUT}
    COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog > ${DOC_OUT}/changelog.gz
    DEPENDS debian/changelog)
add_custom_target(package_changelog ALL DEPENDS ${DOC_OUT}/changelog.gz)
install(FILES debian/copyright ${DOC_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/corvanta
    COMPONENT runtime)
install(FILES debian/copyright ${DOC_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libveracomms-dev
    COMPONENT dev)

include(CPack)
