# The warnings every product target is built with, errors all: implicit narrowing and
# sign changes, shadowed names and C casts are fixed where they stand, not let through.
# The tests keep the common set, since the test framework's macros trip these.
function(vrn_product_warnings)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Werror)
    if(WIN32)
      # The Windows C library counts read and write sizes in unsigned int; the Linux
      # build checks the same lines with its size_t.
      target_compile_options(${target} PRIVATE -Wno-conversion -Wno-sign-conversion)
    endif()
  endforeach()
endfunction()
