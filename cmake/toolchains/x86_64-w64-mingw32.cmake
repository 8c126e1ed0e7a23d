# SPDX-License-Identifier: MIT
# 64-bit Windows with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64), its POSIX thread model:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
#   cmake --build build-windows --target gridinterp-cli
# gives gridinterp-cli.exe, linked statically (no DLLs beside it), which runs on Windows or under wine:
#   wine64 build-windows/gridinterp-cli.exe --help
# long double is the x87 format there, as on x86 Linux: the build takes the hardware extended type.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# GCC for Windows keeps the stack aligned to 16 bytes only, so a 32-byte AVX2 value it spills to the stack
# may sit off a 32-byte boundary: the assembler turns the aligned vector moves into unaligned ones, which
# are as fast on aligned data and never fault.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
