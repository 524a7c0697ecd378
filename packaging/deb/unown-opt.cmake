# Run by CPack once it made the package: see unown-opt.py.
find_program(Q5_PYTHON3 python3 REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${Q5_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/unown-opt.py ${deb}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not take /opt out of ${deb}")
  endif()
endforeach()
