# The unit tests of an ARM build, run under qemu-user (CMAKE_CROSSCOMPILING_EMULATOR).
include(${CMAKE_CURRENT_LIST_DIR}/cross_unit_tests.cmake)
if(VRN_CROSS_UNIT_TESTS)
  vrn_cross_unit_tests(linux_unit_tests)
endif()
