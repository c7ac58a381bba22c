# Writes the library package's symbols control file, as dpkg-gensymbols does in
# a Debian package build: from the template, which names each symbol the
# library exports (demangled, with the version it first came in), and the
# library just installed for packaging. The packages are not made when the
# library exports anything the template does not list, or lacks anything it
# lists: its ABI changed, and the template must say so (a symbol removed needs
# a new soname; one added, the version it comes in).
find_program(DPKG_GENSYMBOLS dpkg-gensymbols REQUIRED)
file(GLOB_RECURSE libraries LIST_DIRECTORIES false
    "${CPACK_TOPLEVEL_DIRECTORY}/*/libveracomms.so.${CPACK_PACKAGE_VERSION}")
list(REMOVE_DUPLICATES libraries)
list(LENGTH libraries count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "Expected one libveracomms.so.${CPACK_PACKAGE_VERSION} under ${CPACK_TOPLEVEL_DIRECTORY}, "
                        "found ${count}: ${libraries}")
endif()
get_filename_component(folder "${CPACK_VERACOMMS_SYMBOLS_FILE}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND ${DPKG_GENSYMBOLS} -c4 "-p${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME}" "-v${CPACK_PACKAGE_VERSION}"
                        "-e${libraries}" "-I${CPACK_VERACOMMS_SYMBOLS_TEMPLATE}" "-O${CPACK_VERACOMMS_SYMBOLS_FILE}"
                WORKING_DIRECTORY "${folder}" RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
    message(FATAL_ERROR "The library's exports differ from ${CPACK_VERACOMMS_SYMBOLS_TEMPLATE}:\n${output}")
endif()
