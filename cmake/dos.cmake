# Builds the DOS program PELKCONV.COM with the host's clang and GNU ld:
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos.cmake
#   cmake --build build-dos
# The code is compiled for real mode with -m16 (32-bit instructions behind
# size prefixes: any 386 or later) and linked into a flat image at 100h.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(PELK_DOS ON)

find_program(PELK_DOS_CLANG NAMES clang++ clang++-14 REQUIRED)
set(CMAKE_CXX_COMPILER ${PELK_DOS_CLANG})
find_program(CMAKE_OBJCOPY NAMES objcopy REQUIRED)
find_program(CMAKE_OBJDUMP NAMES objdump REQUIRED)
find_program(CMAKE_NM NAMES nm REQUIRED)

# No C library to link against: the compiler checks build a library only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# i386 without SSE, MMX or x87: the default CPU's SSE does not run on every
# 386-class machine or emulator. Freestanding: the program brings its own few
# headers and string functions (src/dos_runtime).
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -mno-sse -mno-mmx -mno-80387 -ffreestanding -fno-pic \
-fno-rtti -fno-exceptions -fno-threadsafe-statics -fno-stack-protector \
-fno-asynchronous-unwind-tables -fno-unwind-tables -ffunction-sections \
-fdata-sections -nostdlibinc -nostdinc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-m16 -nostdlib -static -no-pie -fuse-ld=bfd -Qunused-arguments \
-Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments")
