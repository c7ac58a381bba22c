# The program, the tool and the simulator for Windows: Qt from the cache folder
# and MinGW's zlib (libsodium is among the dependencies every Windows build
# has, cmake/windows_dependencies.cmake). Everything a program loads is copied
# beside it, in the build tree as in an installation, so the programs run under
# Wine straight from bin/.
list(APPEND CMAKE_FIND_ROOT_PATH ${CORVANTA_WINDOWS_QT})
list(APPEND CMAKE_PREFIX_PATH ${CORVANTA_WINDOWS_QT})
set(CORVANTA_QT_COMPONENTS Core Gui Network Widgets Test)
find_package(Qt5 5.15 REQUIRED COMPONENTS ${CORVANTA_QT_COMPONENTS})
find_package(ZLIB REQUIRED)
message(STATUS "Building the program for Windows against Qt ${Qt5_VERSION} in ${CORVANTA_WINDOWS_QT}")

# What the programs load at run time: Qt's DLLs and the plugins they look for
# beside the program, and zlib.
set(CORVANTA_WINDOWS_RUNTIME_DLLS)
foreach(module ${CORVANTA_QT_COMPONENTS})
    list(APPEND CORVANTA_WINDOWS_RUNTIME_DLLS ${CORVANTA_WINDOWS_QT}/bin/Qt5${module}.dll)
endforeach()
list(GET CMAKE_FIND_ROOT_PATH 0 mingw_root)
list(APPEND CORVANTA_WINDOWS_RUNTIME_DLLS ${mingw_root}/lib/zlib1.dll)
file(COPY ${CORVANTA_WINDOWS_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
# Qt Test and the offscreen platform serve the tests; an installation has no use for them.
list(FILTER CORVANTA_WINDOWS_RUNTIME_DLLS EXCLUDE REGEX "Qt5Test.dll$")
install(FILES ${CORVANTA_WINDOWS_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
set(CORVANTA_WINDOWS_PLUGINS platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll
    imageformats/qgif.dll imageformats/qico.dll imageformats/qjpeg.dll)
foreach(plugin ${CORVANTA_WINDOWS_PLUGINS})
    get_filename_component(kind ${plugin} DIRECTORY)
    file(COPY ${CORVANTA_WINDOWS_QT}/plugins/${plugin} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${kind})
    if(NOT plugin MATCHES "qoffscreen")
        install(FILES ${CORVANTA_WINDOWS_QT}/plugins/${plugin} DESTINATION ${CMAKE_INSTALL_BINDIR}/${kind}
            COMPONENT runtime)
    endif()
endforeach()
