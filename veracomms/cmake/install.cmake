# What another program needs to use the library: the shared library with its
# soname (library, a package of its own that programs depend on), and the
# header, the linker name, a pkg-config file and a CMake package (development).
include(CMakePackageConfigHelpers)

set(VERACOMMS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/veracomms)

install(TARGETS veracomms EXPORT veracommsTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES include/veracomms/veracomms.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/veracomms COMPONENT dev)

install(EXPORT veracommsTargets NAMESPACE veracomms:: DESTINATION ${VERACOMMS_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/veracommsConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/veracommsConfig.cmake
    INSTALL_DESTINATION ${VERACOMMS_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/veracommsConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/veracommsConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/veracommsConfigVersion.cmake
    DESTINATION ${VERACOMMS_CMAKE_DIR} COMPONENT dev)

# The prefix is the one the install runs with (a package build installs under
# /usr from a tree configured for /usr/local), so the file is written then.
install(CODE "
    set(VERACOMMS_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(VERACOMMS_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(VERACOMMS_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(VERACOMMS_VERSION \"${PROJECT_VERSION}\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/veracomms.pc.in\" \"${CMAKE_CURRENT_BINARY_DIR}/veracomms.pc\" @ONLY)
    " COMPONENT dev)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/veracomms.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
