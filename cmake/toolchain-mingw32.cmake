# Windows 32-bit (i686) with MinGW-w64. Its programs cannot run here (no
# 32-bit wine), so this target is built and inspected, not executed.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MV_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Signal code runs on SSE, not the x87 unit: denormal flushing (MXCSR) only
# takes effect there, and results match the 64-bit builds.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
