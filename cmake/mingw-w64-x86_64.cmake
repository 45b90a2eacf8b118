# Cross-building the Windows programs with Debian's mingw-w64, the POSIX thread flavour
# (std::thread and the block writer's pthreads), every library linked in statically so
# that each .EXE stands alone.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VRN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VRN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VRN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VRN_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VRN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No time stamp in the PE header, so that two builds of one tree are the same file.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -s -Wl,--no-insert-timestamp")
# Wine runs the cross-built tests.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
