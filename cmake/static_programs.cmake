# The shipped programs stand alone on Linux: libstdc++, libgcc and glibc linked in, so
# that a package runs on any Linux of its architecture, in an empty root too. glibc
# allows that while nothing needs its loading at run time (NSS, locales from disk,
# dlopen): the linker's warnings for those are errors here, and each program's link map
# with its cross references (bare/NAME.map) lets the tests check it. static-pie where the
# C library has its start file (not on armhf), else static. The sanitizer and fuzz
# builds need the dynamic loader.
option(VRN_STATIC "Link VRN.EXE, VRN_DOC.EXE and VRN_AUTH.EXE statically (Linux)" ON)
if(WIN32 OR VRN_SANITIZE OR VRN_FUZZ OR NOT VRN_STATIC)
  set(VRN_STATIC_PROGRAMS OFF)
else()
  set(VRN_STATIC_PROGRAMS ON)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -static-pie VRN_HAVE_STATIC_PIE)
endif()

# vrn_static_programs(TARGET...)
function(vrn_static_programs)
  if(NOT VRN_STATIC_PROGRAMS)
    return()
  endif()
  if(VRN_HAVE_STATIC_PIE)
    set(kind -static-pie)
  else()
    set(kind -static)
  endif()
  foreach(program ${ARGN})
    get_target_property(name ${program} OUTPUT_NAME)
    target_link_options(${program} PRIVATE ${kind} LINKER:--fatal-warnings LINKER:--cref
                        LINKER:-Map=${VRN_BARE_DIR}/${name}.map)
  endforeach()
endfunction()
