# Converts one asset file into a C++ source with a byte array and its size:
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<symbol> [-DOFFSET=<bytes to drop>] -P embed_asset.cmake
if(NOT DEFINED OFFSET)
  set(OFFSET 0)
endif()
file(SIZE "${INPUT}" total)
if(total LESS_EQUAL OFFSET)
  message(FATAL_ERROR "${INPUT}: ${total} bytes, nothing left after dropping ${OFFSET}")
endif()
file(READ "${INPUT}" hex OFFSET ${OFFSET} HEX)
# 32 bytes a line, then every byte as 0xNN.
string(REPEAT "[0-9a-f]" 64 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
     "// Generated from ${INPUT} by embed_asset.cmake; do not edit.\n"
     "#include <cstdint>\n\n"
     "extern const uint8_t ${NAME}[];\n"
     "extern const uint32_t ${NAME}Size;\n\n"
     "const uint8_t ${NAME}[] = {\n${bytes}\n};\n"
     "const uint32_t ${NAME}Size = sizeof(${NAME});\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
