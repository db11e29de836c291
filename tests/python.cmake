# The Python module: its tests in one interpreter, and a user's script run
# alone and as a job of four processes.
if(QUENCHEL_PYTHON)
  add_test(NAME python_module
    COMMAND ${QUENCHEL_PYTHON_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/python/module_test.py
      ${QUENCHEL_PYTHON_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(python_module PROPERTIES
    ENVIRONMENT "${QUENCHEL_TEST_ENV}" TIMEOUT 300 FAIL_REGULAR_EXPRESSION "FAILED")
  add_test(NAME python_user_script_np1
    COMMAND ${QUENCHEL_PYTHON_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/python/user_script.py
      ${QUENCHEL_PYTHON_DIR})
  set_tests_properties(python_user_script_np1 PROPERTIES
    ENVIRONMENT "${QUENCHEL_TEST_ENV}" TIMEOUT 120
    PASS_REGULAR_EXPRESSION "\nuser script: 1 process ok\n")
  quenchel_add_mpi_test(NAME python_user_script_np4 PROCESSES 4 TIMEOUT 180
    COMMAND ${QUENCHEL_PYTHON_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/python/user_script.py
      ${QUENCHEL_PYTHON_DIR}
    PASS "\nuser script: 4 processes ok\n")
endif()
