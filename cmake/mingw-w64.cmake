# Cross-compiles for 64-bit Windows with the host's MinGW-w64 toolchain
# (Debian: g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DPELK_TESTS=OFF
# -DPELK_MINGW_THREADS=posix picks the compilers of the posix thread model
# (x86_64-w64-mingw32-g++-posix); the default is the one Debian installs as
# x86_64-w64-mingw32-g++.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELK_MINGW_TRIPLET x86_64-w64-mingw32)
set(pelk_mingw_suffix "")
if(PELK_MINGW_THREADS)
  set(pelk_mingw_suffix "-${PELK_MINGW_THREADS}")
endif()

set(CMAKE_C_COMPILER ${PELK_MINGW_TRIPLET}-gcc${pelk_mingw_suffix})
set(CMAKE_CXX_COMPILER ${PELK_MINGW_TRIPLET}-g++${pelk_mingw_suffix})
set(CMAKE_RC_COMPILER ${PELK_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PELK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the Windows programs under wine when it is installed.
find_program(PELK_WINE NAMES wine wine64)
if(PELK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELK_WINE})
endif()
