# Makes the installer package from a staged installation:
#   cmake -DSTAGE=DIR -DPRODUCT=corvanta.wxs -DVERSION=X.Y.Z -DWIXL=wixl -DOUTPUT=Corvanta.msi -P make_msi.cmake
# Everything under STAGE installs into the program's folder, in the same
# layout. The file list is written beside OUTPUT, one component per file, so
# the package always holds exactly what was staged.
cmake_minimum_required(VERSION 3.22)
foreach(input STAGE PRODUCT VERSION WIXL OUTPUT)
    if(NOT DEFINED ${input})
        message(FATAL_ERROR "make_msi.cmake needs -D${input}=...")
    endif()
endforeach()
foreach(path STAGE PRODUCT OUTPUT)
    get_filename_component(${path} "${${path}}" ABSOLUTE)
endforeach()

function(xml_escaped text out)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Identifiers and component GUIDs follow from the path alone, so a file keeps
# them from one release to the next, as Windows Installer expects.
function(identifier prefix path out)
    string(MD5 hash "${path}")
    set(${out} "${prefix}${hash}" PARENT_SCOPE)
endfunction()

function(directory_identifier relative_directory out)
    if(relative_directory STREQUAL "")
        set(${out} INSTALLDIR PARENT_SCOPE)
    else()
        identifier(d "${relative_directory}" id)
        set(${out} ${id} PARENT_SCOPE)
    endif()
endfunction()

file(GLOB_RECURSE files RELATIVE "${STAGE}" LIST_DIRECTORIES false "${STAGE}/*")
list(SORT files)
if(NOT "corvanta.exe" IN_LIST files)
    message(FATAL_ERROR "${STAGE} holds no corvanta.exe: the install into it went wrong (see above)")
endif()

set(directories)
foreach(file IN LISTS files)
    get_filename_component(directory "${file}" DIRECTORY)
    while(NOT directory STREQUAL "" AND NOT directory IN_LIST directories)
        list(APPEND directories "${directory}")
        get_filename_component(directory "${directory}" DIRECTORY)
    endwhile()
endforeach()
# A parent sorts before its children, so every folder is declared before use.
list(SORT directories)

string(CONCAT xml "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n  <Fragment>\n")
foreach(directory IN LISTS directories)
    get_filename_component(parent "${directory}" DIRECTORY)
    get_filename_component(name "${directory}" NAME)
    directory_identifier("${parent}" parent_id)
    directory_identifier("${directory}" id)
    xml_escaped("${name}" name)
    string(APPEND xml "    <DirectoryRef Id=\"${parent_id}\">\n"
        "      <Directory Id=\"${id}\" Name=\"${name}\"/>\n    </DirectoryRef>\n")
endforeach()
set(component_refs "")
foreach(file IN LISTS files)
    get_filename_component(directory "${file}" DIRECTORY)
    directory_identifier("${directory}" directory_id)
    identifier(c "${file}" component_id)
    identifier(f "${file}" file_id)
    string(UUID guid NAMESPACE 6f0c2d8e-1b47-4e93-8a5c-3d9e71b2f604 NAME "${file}" TYPE SHA1)
    xml_escaped("${file}" source)
    string(APPEND xml "    <DirectoryRef Id=\"${directory_id}\">\n"
        "      <Component Id=\"${component_id}\" Guid=\"${guid}\" Win64=\"yes\">\n"
        "        <File Id=\"${file_id}\" KeyPath=\"yes\" Source=\"${source}\"/>\n"
        "      </Component>\n    </DirectoryRef>\n")
    string(APPEND component_refs "      <ComponentRef Id=\"${component_id}\"/>\n")
endforeach()
string(APPEND xml "  </Fragment>\n  <Fragment>\n    <ComponentGroup Id=\"ProgramFiles\">\n"
    "${component_refs}    </ComponentGroup>\n  </Fragment>\n</Wix>\n")

set(file_list "${OUTPUT}-files.wxs")
file(WRITE "${file_list}" "${xml}")
# wixl takes the files' sources relative to the folder it runs in.
execute_process(COMMAND "${WIXL}" --arch x64 -D "ProductVersion=${VERSION}" -o "${OUTPUT}" "${PRODUCT}" "${file_list}"
    WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "wixl could not make ${OUTPUT} from ${PRODUCT} and ${file_list} (see above)")
endif()
