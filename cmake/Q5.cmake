# Shared build helpers for every room.

# The portable program folder: every program and the control module land here.
set(Q5_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${Q5_DIST_DIR})

add_library(q5_warnings INTERFACE)
target_compile_options(q5_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

if(Q5_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(q5_add_room dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Put a program or module into the program folder.
function(q5_dist_target target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${Q5_DIST_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${Q5_DIST_DIR})
endfunction()

# q5_add_gtest(<name> SOURCES ... LIBS ... [QT] [LABELS ...])
# QT runs the test with the offscreen platform.
function(q5_add_gtest name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main q5_warnings Threads::Threads)
  set(env "")
  if(T_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" LABELS "${T_LABELS}" TIMEOUT 300)
endfunction()
