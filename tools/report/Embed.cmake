# Writes a C++ source that holds the page files as byte arrays, so that the
# report carries them inside the binary. Run by the build:
#   cmake -DOUT=PageFiles.cpp -DFILES="name=path;name=part+part+...;..." -P Embed.cmake
# A name given several parts (joined by +) holds them one after another.
set(text "// Written by Embed.cmake from tools/report/page: do not edit.\n#include \"report/PageFiles.h\"\n\nnamespace quorvane::report {\n")
foreach(pair IN LISTS FILES)
  string(REGEX MATCH "^([A-Za-z0-9_]+)=(.*)$" _ "${pair}")
  set(name ${CMAKE_MATCH_1})
  string(REPLACE "+" ";" parts "${CMAKE_MATCH_2}")
  set(hex "")
  foreach(part IN LISTS parts)
    file(READ "${part}" part_hex HEX)
    string(APPEND hex "${part_hex}")
  endforeach()
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  # A line break now and then keeps the generated file readable by editors.
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){24})" "\\1\n" bytes "${bytes}")
  string(APPEND text "\nstatic const char k${name}Bytes[] = {\n${bytes}'\\0'};\nconst std::string_view k${name}(k${name}Bytes, ${size});\n")
endforeach()
string(APPEND text "\n}  // namespace quorvane::report\n")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
