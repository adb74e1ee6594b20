# Shared part of the two mingw-w64 toolchains. The including file sets UNINST_TRIPLE first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER   ${UNINST_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${UNINST_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${UNINST_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${UNINST_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Dependencies built into the cache live outside the sysroot.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# No compiler runtime DLL may have to sit beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
