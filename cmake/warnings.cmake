# The warnings every product target is built with, errors all: implicit narrowing and
# sign changes, shadowed names and C casts are fixed where they stand, not let through.
# The tests keep the common set, since the test framework's macros trip these.
# vrn_product_warnings(DIR...): every library and program the folders define, so that a
# new target there gets them without a further line.
function(vrn_product_warnings)
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      target_compile_options(${target} PRIVATE -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Werror)
      if(WIN32)
        # The Windows C library counts read and write sizes in unsigned int; the Linux
        # build checks the same lines with its size_t.
        target_compile_options(${target} PRIVATE -Wno-conversion -Wno-sign-conversion)
      endif()
    endforeach()
  endforeach()
endfunction()
