# The test build: 64-bit, run under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(UNINST_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
