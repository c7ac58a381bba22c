# Writes a manual page from a program's own --help, so that the page never
# falls behind the program. With EACH_COMMAND, the commands listed under
# "Commands:" get a section each from "PROGRAM COMMAND --help".
#
#   cmake -DPROGRAM=... -DNAME=... -DSUMMARY=... -DVERSION=... -DOUTPUT=...
#         [-DEACH_COMMAND=ON] [-DEXTRA=file.roff] -P help_to_man.cmake

function(roff_escape text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    # A line starting with a dot or an apostrophe would be read as a request.
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(help_of result)
    execute_process(COMMAND ${PROGRAM} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed: ${status}")
    endif()
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

help_of(help)
roff_escape("${help}" shown)
string(TOUPPER "${NAME}" title)
set(page ".TH ${title} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${NAME} \\- ${SUMMARY}\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${shown}.fi\n")

if(EACH_COMMAND)
    string(REGEX MATCH "\nCommands:\n([^\n]+\n)+" listing "${help}")
    string(REGEX MATCHALL "\n  [a-z][a-z0-9-]+ " words "${listing}")
    string(APPEND page ".SH COMMANDS\n")
    foreach(word IN LISTS words)
        string(STRIP "${word}" command)
        help_of(details ${command})
        roff_escape("${details}" details)
        string(APPEND page ".SS ${command}\n.nf\n${details}.fi\n")
    endforeach()
endif()

if(EXTRA)
    file(READ "${EXTRA}" extra)
    string(APPEND page "${extra}")
endif()
file(WRITE "${OUTPUT}" "${page}")
