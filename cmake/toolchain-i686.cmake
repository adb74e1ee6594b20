# The shipping build: 32-bit. It is built and linked here but not run (no 32-bit Wine).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(UNINST_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-common.cmake)
