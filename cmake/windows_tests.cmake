# The unit tests of the cross build under Wine: the common ones and the Windows back
# end's own.
include(${CMAKE_CURRENT_LIST_DIR}/cross_unit_tests.cmake)
if(NOT VRN_CROSS_UNIT_TESTS)
  return()
endif()
vrn_cross_unit_tests(windows_unit_tests ${T}/windows/backend_win32_test.cpp)
set_target_properties(windows_unit_tests PROPERTIES SUFFIX ".exe")

# The helper that resizes the console under a running viewer (the Wine tests run it).
add_executable(console_resize ${T}/windows/console_resize.cpp)
set_target_properties(console_resize PROPERTIES SUFFIX ".exe")
target_link_options(console_resize PRIVATE -municode)
# A print command that keeps what it is given.
add_executable(stdin_to_file ${T}/windows/stdin_to_file.cpp)
set_target_properties(stdin_to_file PROPERTIES SUFFIX ".exe")
