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
