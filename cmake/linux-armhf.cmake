# Cross-building the Linux programs for 32-bit ARM with hardware floating point
# (linux-armhf, ARMv7) with Debian's g++-arm-linux-gnueabihf; tested under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VRN_CROSS_TRIPLET arm-linux-gnueabihf)
set(VRN_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
