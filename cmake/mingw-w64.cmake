# Cross build for Windows with Debian's MinGW-w64 (posix threads), for the
# target that the toolchain file including this one names:
#   QUORVANE_MINGW_TRIPLE   i686-w64-mingw32 or x86_64-w64-mingw32
#   CMAKE_SYSTEM_PROCESSOR  x86 or AMD64
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${QUORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Wine is needed to run the tests, not to configure: tests/CMakeLists.txt
# finds it (its launcher picks the 32- or 64-bit loader for each program).
