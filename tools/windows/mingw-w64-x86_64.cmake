# CMake toolchain for building Tarvelin for 64-bit Windows with Debian's
# mingw-w64 cross compilers (POSIX thread model) against a static Qt 5.
# The static Qt's prefix comes in through CMAKE_PREFIX_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVELIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVELIN_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TARVELIN_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${TARVELIN_MINGW_TRIPLE}-windres)

# Headers and libraries come from the mingw sysroot and the static Qt only;
# build tools (moc, rcc) are native programs and are searched on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TARVELIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# One self-contained executable: the C and C++ runtimes and winpthreads are
# linked in statically, so no compiler DLL has to ship beside it; symbols are
# stripped (they would almost double the size of the file).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -s")
