# Windows 64-bit (x86_64) with MinGW-w64; programs run under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MV_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
