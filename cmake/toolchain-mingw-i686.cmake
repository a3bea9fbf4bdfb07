# Cross-compiling for 32-bit Windows with Debian's MinGW-w64 (POSIX threads variant, which
# gives std::thread and std::mutex). Used by scripts/build-windows for the program and for
# the libraries it builds once (wxWidgets, yaml-cpp, GoogleTest); SFP_MINGW_PREFIX names
# the folder those were installed into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(SFP_MINGW_TRIPLE i686-w64-mingw32)

set(CMAKE_C_COMPILER ${SFP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SFP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SFP_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SFP_MINGW_TRIPLE})
if(SFP_MINGW_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${SFP_MINGW_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Doubles computed in SSE2 registers, as on x86-64: the x87 unit's 80-bit intermediates
# round differently, and a value on a pixel's edge would land one pixel off the Linux
# picture. (Every processor Windows 8 and later runs on has SSE2.)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# The C and C++ runtimes go into every binary, so that the files run on a bare Windows
# with nothing else installed (no libgcc_s, libstdc++ or libwinpthread DLLs beside them).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The tests run under Wine on the machine that builds them (scripts/test-windows sets up
# its prefix). GoogleTest's lists of tests are read when ctest runs, not at build time.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
