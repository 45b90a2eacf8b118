# Cross-building the Linux programs for 64-bit ARM (linux-aarch64) with Debian's
# g++-aarch64-linux-gnu; tested under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VRN_CROSS_TRIPLET aarch64-linux-gnu)
set(VRN_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
