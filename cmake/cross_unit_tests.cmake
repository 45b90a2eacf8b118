# The unit tests a cross build runs under its emulator (CMAKE_CROSSCOMPILING_EMULATOR:
# Wine, qemu-user): those that need no service of the build machine, the byte formats,
# the cipher, the sums, the naming and the screen memory. GoogleTest is built from the
# sources Debian's googletest package installs.
set(VRN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
set(VRN_CROSS_UNIT_TESTS OFF)
if(NOT EXISTS ${VRN_GTEST_SOURCE}/CMakeLists.txt)
  message(STATUS "No GoogleTest sources in ${VRN_GTEST_SOURCE}: the cross-built unit tests are not built")
  return()
endif()
set(VRN_CROSS_UNIT_TESTS ON)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VRN_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
enable_testing()

set(T ${CMAKE_SOURCE_DIR}/tests)
# vrn_cross_unit_tests(NAME SOURCE...): those tests and the platform's own SOURCEs in one
# binary, one CTest test.
function(vrn_cross_unit_tests name)
  add_executable(${name} ${ARGN}
    ${T}/archive/archive_format_test.cpp ${T}/archive/archive_naming_test.cpp
    ${T}/archive/cipher_fast_test.cpp ${T}/format/file_sum_test.cpp
    ${T}/platform/cp437_test.cpp ${T}/platform/screen_memory_test.cpp
    ${T}/format/doc_format_test.cpp)
  target_link_libraries(${name} PRIVATE vrn_archive vrn_format vrn_platform GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
