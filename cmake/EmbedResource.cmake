# Writes one embedded resource as C++: the bytes of INPUT as an array and a quen::resources::Resource
# named NAME that points at them (ui/ResourceData.h declares it).
# Usage: cmake -DINPUT=<file> -DNAME=<identifier> -DOUTPUT=<file.cpp> -P EmbedResource.cmake
foreach(argument IN ITEMS INPUT NAME OUTPUT)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "EmbedResource.cmake needs -D${argument}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(size EQUAL 0)
  message(FATAL_ERROR "EmbedResource.cmake: ${INPUT} is empty")
endif()
# 32 bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n    " bytes "${bytes}")

file(WRITE "${OUTPUT}.tmp" "// Generated at build time from ${INPUT}; do not edit.
#include \"ui/ResourceData.h\"

namespace
{
const unsigned char bytes[${size}] = {
    ${bytes}
};
}

namespace quen::resources
{
const Resource ${NAME} { bytes, sizeof(bytes) };
}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
