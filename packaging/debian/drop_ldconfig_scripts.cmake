# CPack writes a postinst and a postrm that run ldconfig into every package
# holding a shared library, and offers no way to leave them out. The library's
# trigger (debian/triggers) already has dpkg run ldconfig once per run, so the
# scripts come out of the finished package here. A script that does more than
# CPack's ldconfig call stays and stops the build: it was written on purpose.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    set(unpacked "${package}.unpacked")
    file(REMOVE_RECURSE "${unpacked}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${unpacked}" COMMAND_ERROR_IS_FATAL ANY)
    set(dropped FALSE)
    foreach(script postinst postrm)
        set(path "${unpacked}/DEBIAN/${script}")
        if(NOT EXISTS "${path}")
            continue()
        endif()
        file(STRINGS "${path}" lines)
        list(FILTER lines EXCLUDE REGEX "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]+ldconfig|fi|)$")
        if(lines)
            message(FATAL_ERROR "${package}: ${script} does more than run ldconfig:\n${lines}")
        endif()
        file(REMOVE "${path}")
        set(dropped TRUE)
    endforeach()
    if(dropped)
        execute_process(COMMAND dpkg-deb --root-owner-group --build "${unpacked}" "${package}" OUTPUT_QUIET
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(REMOVE_RECURSE "${unpacked}")
endforeach()
