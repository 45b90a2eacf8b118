# The unit tests of the cross build, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR):
# those that need no Linux service, and the Windows back end's own. GoogleTest is built
# from the sources Debian's googletest package installs.
set(VRN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(NOT EXISTS ${VRN_GTEST_SOURCE}/CMakeLists.txt)
  message(STATUS "No GoogleTest sources in ${VRN_GTEST_SOURCE}: the Windows unit tests are not built")
  return()
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VRN_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
enable_testing()

set(T ${CMAKE_SOURCE_DIR}/tests)
add_executable(windows_unit_tests
  ${T}/windows/backend_win32_test.cpp
  ${T}/archive/archive_format_test.cpp ${T}/archive/archive_naming_test.cpp
  ${T}/archive/cipher_fast_test.cpp ${T}/format/file_sum_test.cpp
  ${T}/platform/cp437_test.cpp ${T}/platform/screen_memory_test.cpp
  ${T}/format/doc_format_test.cpp)
set_target_properties(windows_unit_tests PROPERTIES SUFFIX ".exe")
target_link_libraries(windows_unit_tests PRIVATE vrn_archive vrn_format vrn_platform GTest::gtest_main)
add_test(NAME windows_unit_tests COMMAND windows_unit_tests)
set_tests_properties(windows_unit_tests PROPERTIES TIMEOUT 300)

# The helper that resizes the console under a running viewer (the Wine tests run it).
add_executable(console_resize ${T}/windows/console_resize.cpp)
set_target_properties(console_resize PROPERTIES SUFFIX ".exe")
target_link_options(console_resize PRIVATE -municode)
# A print command that keeps what it is given.
add_executable(stdin_to_file ${T}/windows/stdin_to_file.cpp)
set_target_properties(stdin_to_file PROPERTIES SUFFIX ".exe")
