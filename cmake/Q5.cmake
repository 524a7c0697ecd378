# Shared build helpers for every room.

# The portable program folder: every program and the control module land here.
set(Q5_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
# Build-tree run paths relative to each binary, so the program folder can be copied anywhere
# without its programs searching the build folder.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
file(MAKE_DIRECTORY ${Q5_DIST_DIR})

add_library(q5_warnings INTERFACE)
target_compile_options(q5_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

if(Q5_SANITIZE AND Q5_TSAN)
  message(FATAL_ERROR "Q5_SANITIZE and Q5_TSAN exclude each other: use one build tree for each")
endif()
if(Q5_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(Q5_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Hardening.cmake)

function(q5_add_room dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Put a program or module into the program folder. The Debian package installs the same list.
function(q5_dist_target target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${Q5_DIST_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${Q5_DIST_DIR}
    INSTALL_RPATH "$ORIGIN")
  set_property(GLOBAL APPEND PROPERTY Q5_DIST_TARGETS ${target})
endfunction()

# q5_add_gtest(<name> SOURCES ... LIBS ... [QT] [LABELS ...])
# QT runs the test with the offscreen platform.
function(q5_add_gtest name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main q5_warnings Threads::Threads)
  # Empty values would shift the property list, so only set what is given.
  set(props TIMEOUT 300)
  if(T_QT)
    list(APPEND props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# q5_component_module(<target> SOURCES ... [LIBS ...] [OUTPUT_NAME name] [OUTPUT_DIRECTORY dir])
# A module of the component layer: a shared library that shows only its entry points and finds
# libq5com.so beside itself. It goes into the program folder unless OUTPUT_DIRECTORY puts it
# elsewhere (the stand-ins), from where it finds libq5com.so in the program folder.
function(q5_component_module target)
  cmake_parse_arguments(M "" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${M_SOURCES})
  target_link_libraries(${target} PRIVATE ${M_LIBS} q5_com q5_warnings)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(M_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${M_OUTPUT_NAME})
  endif()
  if(M_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIRECTORY} BUILD_RPATH ${Q5_DIST_DIR})
  else()
    set_target_properties(${target} PROPERTIES BUILD_RPATH "$ORIGIN")
    q5_dist_target(${target})
  endif()
endfunction()
