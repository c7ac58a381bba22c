# pugixml and GoogleTest for the Windows build, compiled from Debian's own
# sources: pugixml's source package, fetched into the build tree at configure
# time, and the GoogleTest sources that libgtest-dev installs under /usr/src.
set(CORVANTA_DEBIAN_SOURCES ${CMAKE_BINARY_DIR}/debian-sources)
execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-debian-source libpugixml-dev ${CORVANTA_DEBIAN_SOURCES}/pugixml
    RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0)
    message(FATAL_ERROR "pugixml's Debian source package could not be fetched (see above); check the network "
                        "connection and that libpugixml-dev is installed (scripts/bootstrap installs it).")
endif()
add_library(pugixml STATIC ${CORVANTA_DEBIAN_SOURCES}/pugixml/src/pugixml.cpp)
target_include_directories(pugixml SYSTEM PUBLIC ${CORVANTA_DEBIAN_SOURCES}/pugixml/src)
target_compile_options(pugixml PRIVATE -w)
add_library(pugixml::pugixml ALIAS pugixml)

set(CORVANTA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's libgtest-dev)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${CORVANTA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)

find_package(Threads REQUIRED)
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)

# MinGW's C++ runtime goes beside the DLL, in the build tree and in an
# install, so the library loads on a Windows machine (and under Wine) without
# a MinGW installation.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
        OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
        message(FATAL_ERROR "The compiler does not know ${runtime}; install g++-mingw-w64-x86-64-posix "
                            "(scripts/bootstrap does).")
    endif()
    file(COPY ${runtime_path} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    install(FILES ${runtime_path} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library)
endforeach()

# libsodium for the update's signature check, cross-built from Debian's source
# into a cache folder (scripts/build-windows-sodium). It is built whether Qt
# for Windows is there or not, so that every run of the Windows stage shows the
# cross-build works on this machine, a fresh one too; the check in scripts/tests
# runs it under Wine.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-windows-sodium
    OUTPUT_VARIABLE sodium_prefix OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE built)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "libsodium could not be built for Windows (see above); scripts/bootstrap installs what it needs.")
endif()
add_library(Sodium::sodium STATIC IMPORTED GLOBAL)
set_target_properties(Sodium::sodium PROPERTIES
    IMPORTED_LOCATION ${sodium_prefix}/lib/libsodium.a
    INTERFACE_INCLUDE_DIRECTORIES ${sodium_prefix}/include
    INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)

# Qt for Windows: no package archive offers it, so scripts/build-windows-qt
# builds it once (about 45 minutes on two cores) into a cache folder outside
# the tree. Without it the build is the library alone; the window, the tool and
# the simulator need Qt.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-windows-qt --print
    OUTPUT_VARIABLE cached_windows_qt OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CORVANTA_WINDOWS_QT_DIR "" CACHE PATH "Qt for Windows (MinGW) to build against; empty: the one scripts/build-windows-qt made")
if(CORVANTA_WINDOWS_QT_DIR)
    set(CORVANTA_WINDOWS_QT ${CORVANTA_WINDOWS_QT_DIR})
elseif(EXISTS "${cached_windows_qt}/.complete")
    set(CORVANTA_WINDOWS_QT ${cached_windows_qt})
else()
    set(CORVANTA_WINDOWS_QT "")
    message(STATUS "Qt for Windows is not built on this machine (${cached_windows_qt}): the window, the tool and "
                   "the simulator are left out; the library and libsodium are built and tested. "
                   "scripts/build-windows-qt builds Qt once (about 45 minutes on two idle cores).")
endif()
