# The Windows tests run under Wine with one wine server for the whole run.
#
# Left to itself, a wine server exits a few seconds after its last client
# leaves. CTest starts every test as a Wine process of its own, two at a time;
# on a loaded machine a test could connect just as the server was going away,
# and it then died with "wine client error:0: recvmsg: Connection reset by
# peer", whatever the test. Here every Windows program runs through wine-run,
# which starts the server before the first program and keeps it up until no
# program has run for a minute, far longer than any gap between two tests.
# (A test that stopped the server at the end could not be kept last: CTest
# runs tests in the order their earlier run times suggest.) The prefix is the
# build's own.
if(NOT CORVANTA_WINE)
    return()
endif()
find_program(CORVANTA_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NOT CORVANTA_WINESERVER)
    message(FATAL_ERROR "Wine's server program was not found beside ${CORVANTA_WINE}; install wine64 "
                        "(scripts/bootstrap does).")
endif()
set(CORVANTA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY)
file(COPY ${CMAKE_BINARY_DIR}/wine-run.sh DESTINATION ${CMAKE_BINARY_DIR}/wine
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine/wine-run.sh)
