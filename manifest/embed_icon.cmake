# Writes the application icon as a C++ byte array (it stands for icon resource 32512).
#   cmake -DINPUT=<png or empty> -DOUTPUT=<cpp> -P embed_icon.cmake
set(bytes "")
set(size 0)
if(INPUT AND EXISTS "${INPUT}")
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
endif()
file(WRITE "${OUTPUT}"
"// Written by manifest/embed_icon.cmake from ${INPUT}. Do not edit.
#include <cstddef>
#include <cstdint>

namespace vornik::manifest::generated {

extern const std::uint8_t kAppIcon[];
extern const std::size_t kAppIconSize;

const std::uint8_t kAppIcon[] = {
    ${bytes}0x00};
const std::size_t kAppIconSize = ${size};

}  // namespace vornik::manifest::generated
")
