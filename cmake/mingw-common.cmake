# Shared part of the MinGW-w64 cross toolchains. Expects MV_MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)
# The posix thread model gives std::thread and std::mutex; -static links its
# winpthread into every binary, so nothing beyond system DLLs is needed.
find_program(CMAKE_C_COMPILER NAMES ${MV_MINGW_TRIPLE}-gcc-posix ${MV_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MV_MINGW_TRIPLE}-g++-posix ${MV_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MV_MINGW_TRIPLE}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${MV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# -O2 for Release as for RelWithDebInfo: the Windows builds run code
# optimised as the Linux build that the tests measure.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
