# What the two ARM toolchain files share: Debian's cross compiler for VRN_CROSS_TRIPLET,
# its libraries under /usr/TRIPLET, and qemu-user for the cross-built unit tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VRN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VRN_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${VRN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The programs are static; a dynamic test binary finds its loader and libraries there.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VRN_QEMU} -L /usr/${VRN_CROSS_TRIPLET})
