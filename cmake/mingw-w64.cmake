# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain:
#   cmake --preset windows && cmake --build --preset windows
# The programs link the C and C++ runtimes statically, so the .exe files run
# on a stock Windows without any DLL beside them.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORNAKEL_MINGW_TRIPLET x86_64-w64-mingw32)

# Debian ships the compiler with two thread models; either serves, since
# the programs start no threads.
find_program(CMAKE_CXX_COMPILER
             NAMES ${VORNAKEL_MINGW_TRIPLET}-g++-posix
                   ${VORNAKEL_MINGW_TRIPLET}-g++-win32
                   ${VORNAKEL_MINGW_TRIPLET}-g++
             REQUIRED)
# GoogleTest's build, made from its sources for the unit tests, asks for C.
find_program(CMAKE_C_COMPILER
             NAMES ${VORNAKEL_MINGW_TRIPLET}-gcc-posix
                   ${VORNAKEL_MINGW_TRIPLET}-gcc-win32
                   ${VORNAKEL_MINGW_TRIPLET}-gcc
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VORNAKEL_MINGW_TRIPLET}-windres)

# Headers and libraries come from the target's tree only; programs that run
# during the build come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VORNAKEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
