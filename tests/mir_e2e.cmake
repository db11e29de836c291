# The multiple-independent-runs solver end to end: the example program under
# the MPI launcher with 1, 2 and 4 processes. The tests start the launcher
# themselves; each has a ctest time limit.
add_executable(e2e_mir_test ${CMAKE_CURRENT_SOURCE_DIR}/mir/e2e_mir_test.cpp)
target_link_libraries(e2e_mir_test PRIVATE quenchel_test_support GTest::gtest_main)
add_dependencies(e2e_mir_test SA_QAP)

# The slow unwinder lets the leak check see through the MPI libraries to the
# frames its suppressions name.
set(MIR_E2E_ENV
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
  "ASAN_OPTIONS=fast_unwind_on_malloc=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "OMPI_ALLOW_RUN_AS_ROOT=1" "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1"
  "OMPI_MCA_rmaps_base_oversubscribe=1")
gtest_discover_tests(e2e_mir_test NO_PRETTY_VALUES
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  PROPERTIES ENVIRONMENT "${MIR_E2E_ENV}" TIMEOUT 300
  DISCOVERY_TIMEOUT 60)

# The solver inside the processes of a job, with prescribed costs.
add_executable(mir_solver ${CMAKE_CURRENT_SOURCE_DIR}/mpi/mir_solver.cpp)
target_include_directories(mir_solver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/mpi)
target_link_libraries(mir_solver PRIVATE quenchel)
set(MIR_LAUNCH ${MPIEXEC_EXECUTABLE} --oversubscribe)
execute_process(COMMAND id -u OUTPUT_VARIABLE MIR_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(MIR_UID STREQUAL "0")
  list(APPEND MIR_LAUNCH --allow-run-as-root)
endif()
foreach(np 1 2 4)
  add_test(NAME mir_solver_np${np}
    COMMAND ${MIR_LAUNCH} ${MPIEXEC_NUMPROC_FLAG} ${np} $<TARGET_FILE:mir_solver>)
  set_tests_properties(mir_solver_np${np} PROPERTIES ENVIRONMENT "${MIR_E2E_ENV}"
    PASS_REGULAR_EXPRESSION "mir_solver processes ${np}: [1-9][0-9]* passed, 0 failed"
    FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 60)
endforeach()

# A problem without neighbours: the temperatures cannot be derived, so every
# process refuses the configuration, after rank 0 has said why.
add_test(NAME mir_solver_empty_neighbourhood_np2
  COMMAND ${MIR_LAUNCH} ${MPIEXEC_NUMPROC_FLAG} 2 $<TARGET_FILE:mir_solver> empty-neighbourhood)
set_tests_properties(mir_solver_empty_neighbourhood_np2 PROPERTIES ENVIRONMENT "${MIR_E2E_ENV}"
  PASS_REGULAR_EXPRESSION "In SA_MIRSolver::ReadConfig: the neighbourhood size 0 is below 1, so the warming-up cannot derive temperatures!"
  FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 60)
