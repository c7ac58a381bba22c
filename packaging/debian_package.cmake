# Three Debian packages from one install, as Debian splits a library from its
# users: "libveracomms1" (the shared library), "libveracomms-dev" (what building
# against it needs) and "corvanta" (the programs, the udev rule and the desktop
# files). cpack -G DEB in a build of the ci preset, which builds as Debian
# builds its own packages (README, "Installing").
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvanta)
set(CPACK_PACKAGE_VENDOR Kestrum)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kestrum service tools <service-tools@kestrum.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime library dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The programs link the library from the package beside theirs, which is not
# installed yet while the packages are made.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/veracomms)

set(VERACOMMS_PACKAGE libveracomms${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${VERACOMMS_PACKAGE})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The shlibs file tells dpkg-shlibdeps which package a program built against
# the library needs: any release of this soname from this one on.
# (Only the library's package holds a shared library to list.)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The symbols file tells it more closely: the release each exported symbol
# came in, so a program depends on the oldest release that has what it uses.
# It is written from its template when the packages are made, and the packages
# are not made when the library exports other symbols than the template lists.
set(CPACK_VERACOMMS_SYMBOLS_TEMPLATE ${CMAKE_CURRENT_SOURCE_DIR}/debian/${VERACOMMS_PACKAGE}.symbols)
set(CPACK_VERACOMMS_SYMBOLS_FILE ${CMAKE_CURRENT_BINARY_DIR}/debian/symbols)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/debian/library_symbols.cmake)
# The loader's cache learns of the library through dpkg's trigger alone; the
# ldconfig calls CPack would write into the maintainer scripts come out after.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers ${CPACK_VERACOMMS_SYMBOLS_FILE})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/debian/drop_ldconfig_scripts.cmake)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "Kestrum card printer protocol library
veracomms speaks the command protocol of Kestrum ID card printers over USB,
TCP or into a file: discovery, status, settings, printing, magnetic encoding
and software updates. This package holds the shared library.")

# What the programs load at run time without linking it: the window's icon is
# an SVG (Qt's SVG icon engine and image plugin), and the Setup page offers
# TIFF among the images to print (Qt's extra image format plugins). Qt 6 keeps
# its X11 platform plugin apart from its GUI library, which only recommends it.
if(QT_VERSION_MAJOR EQUAL 6)
    set(CORVANTA_QT_PLUGIN_PACKAGES "libqt6svg6, qt6-image-formats-plugins, qt6-qpa-plugins")
else()
    set(CORVANTA_QT_PLUGIN_PACKAGES "libqt5svg5, qt5-image-formats-plugins")
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME corvanta)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${VERACOMMS_PACKAGE} (= ${PROJECT_VERSION}), ${CORVANTA_QT_PLUGIN_PACKAGES}")
# corvanta-cli doctor tells the user to look with lsusb.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS usbutils)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "service tool for Kestrum ID card printers
Corvanta finds a Kestrum direct-to-card printer on USB or on the network and
reads its identity, status, errors and sensors, changes its settings, prints
test cards, encodes magnetic stripes, updates its software and saves its
diagnostic report. corvanta-cli does the same from scripts; its doctor command
says why an attached printer cannot be used. A udev rule lets the user logged
in at the computer open the printers without root.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libveracomms-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${VERACOMMS_PACKAGE} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "development files of veracomms, the Kestrum card printer protocol library
veracomms speaks the command protocol of Kestrum ID card printers over USB,
TCP or into a file. This package holds its header, its pkg-config file and
its CMake package (find_package(veracomms)).")

install(FILES debian/libveracomms1.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME ${VERACOMMS_PACKAGE} COMPONENT library)

# Every package carries its copyright and changelog, as Debian requires.
set(DOC_OUT ${CMAKE_CURRENT_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${DOC_OUT}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOC_OUT}
    COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog > ${DOC_OUT}/changelog.gz
    DEPENDS debian/changelog)
add_custom_target(package_changelog ALL DEPENDS ${DOC_OUT}/changelog.gz)
foreach(component_package runtime:corvanta library:${VERACOMMS_PACKAGE} dev:libveracomms-dev)
    string(REPLACE ":" ";" component_package "${component_package}")
    list(GET component_package 0 component)
    list(GET component_package 1 package)
    install(FILES debian/copyright ${DOC_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
        COMPONENT ${component})
endforeach()

include(CPack)
