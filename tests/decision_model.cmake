# The clustering decision model inside a job of four processes.
add_executable(decision_model ${CMAKE_CURRENT_SOURCE_DIR}/mpi/decision_model.cpp)
target_include_directories(decision_model PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/mpi)
target_link_libraries(decision_model PRIVATE quenchel)
set(DECISION_LAUNCH ${MPIEXEC_EXECUTABLE} --oversubscribe)
execute_process(COMMAND id -u OUTPUT_VARIABLE DECISION_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(DECISION_UID STREQUAL "0")
  list(APPEND DECISION_LAUNCH --allow-run-as-root)
endif()
add_test(NAME decision_model_np4
  COMMAND ${DECISION_LAUNCH} ${MPIEXEC_NUMPROC_FLAG} 4 $<TARGET_FILE:decision_model>)
set_tests_properties(decision_model_np4 PROPERTIES
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0;ASAN_OPTIONS=fast_unwind_on_malloc=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;OMPI_ALLOW_RUN_AS_ROOT=1;OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1"
  PASS_REGULAR_EXPRESSION "decision_model processes 4: [1-9][0-9]* passed, 0 failed"
  FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 60)
