# Turns a data file into a C++ header holding its bytes, so the simulator
# needs no installed data to find its default printer.
# Usage: cmake -DINPUT=file -DOUTPUT=header -DSYMBOL=Name -P embed_file.cmake
file(READ "${INPUT}" content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," content "${content}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" content "${content}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Generated from ${name} at build time; edit that file instead.
#pragma once

namespace printersim {

inline constexpr unsigned char ${SYMBOL}[] = {
${content}
};

} // namespace printersim
")
