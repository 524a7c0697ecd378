# Debian's hardening for the optimised builds and the package: the flags dpkg-buildflags gives with
# hardening=+all (stack protector strong, _FORTIFY_SOURCE=2, format checks, -z relro -z now; PIE
# is the compiler's default and is asked for at the link too). They go before the build type's
# own flags, as debhelper passes them, so the build type still chooses the optimisation.
#
# The sanitizer and fuzzing builds and Debug get none of it: _FORTIFY_SOURCE needs optimisation,
# and the sanitizers replace the very calls it checks.
set(q5_hardening_default OFF)
find_program(Q5_DPKG_BUILDFLAGS dpkg-buildflags)
if(Q5_DPKG_BUILDFLAGS AND NOT (Q5_SANITIZE OR Q5_TSAN OR Q5_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Debug"))
  set(q5_hardening_default ON)
endif()
option(Q5_HARDENING "Build with Debian's hardening flags (dpkg-buildflags, hardening=+all)"
  ${q5_hardening_default})
if(NOT Q5_HARDENING)
  return()
endif()
if(Q5_SANITIZE OR Q5_TSAN OR Q5_FUZZ)
  message(FATAL_ERROR "Q5_HARDENING excludes the sanitizer and fuzzing builds: configure them with -DQ5_HARDENING=OFF")
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  message(FATAL_ERROR "Q5_HARDENING needs an optimised build type (_FORTIFY_SOURCE does nothing at -O0)")
endif()
if(NOT Q5_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "Q5_HARDENING needs dpkg-buildflags (package dpkg-dev)")
endif()

# One flag set of dpkg-buildflags, asked in the source folder as a package build would ask it (its
# file-prefix map then makes the recorded paths relative to the source). A maintainer's own
# DEB_BUILD_MAINT_OPTIONS come after ours and win.
function(q5_dpkg_buildflags name out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
            ${Q5_DPKG_BUILDFLAGS} --get ${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (${status})")
  endif()
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

q5_dpkg_buildflags(CPPFLAGS q5_cppflags)
q5_dpkg_buildflags(CFLAGS q5_cflags)
q5_dpkg_buildflags(CXXFLAGS q5_cxxflags)
q5_dpkg_buildflags(LDFLAGS q5_ldflags)
string(PREPEND CMAKE_C_FLAGS "${q5_cppflags} ${q5_cflags} ")
string(PREPEND CMAKE_CXX_FLAGS "${q5_cppflags} ${q5_cxxflags} ")
foreach(kind EXE SHARED MODULE)
  string(PREPEND CMAKE_${kind}_LINKER_FLAGS "${q5_ldflags} ")
endforeach()

# Programs linked as PIE, not only compiled for it.
include(CheckPIESupported)
check_pie_supported()
message(STATUS "Hardening: ${q5_cppflags} ${q5_cxxflags} ${q5_ldflags}")
