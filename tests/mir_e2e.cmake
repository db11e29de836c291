# The multiple-independent-runs solver end to end: the example program under
# the MPI launcher with 1, 2 and 4 processes. The tests start the launcher
# themselves; each has a ctest time limit.
add_executable(e2e_mir_test ${CMAKE_CURRENT_SOURCE_DIR}/mir/e2e_mir_test.cpp)
target_link_libraries(e2e_mir_test PRIVATE quenchel_test_support GTest::gtest_main)
add_dependencies(e2e_mir_test SA_QAP)

gtest_discover_tests(e2e_mir_test NO_PRETTY_VALUES
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  PROPERTIES ENVIRONMENT "${QUENCHEL_MPI_ENV}" TIMEOUT 300 ${QUENCHEL_SHARED_FIXTURE}
  DISCOVERY_TIMEOUT 60)

# The solver inside the processes of a job, with prescribed costs.
quenchel_add_mpi_gtest_program(mir_solver ${CMAKE_CURRENT_SOURCE_DIR}/mpi/mir_solver.cpp)
foreach(np 1 2 4)
  quenchel_add_mpi_gtest(NAME mir_solver_np${np} PROCESSES ${np} PROGRAM mir_solver)
endforeach()

# A problem without neighbours: the temperatures cannot be derived, so every
# process refuses the configuration, after rank 0 has said why.
quenchel_add_mpi_gtest(NAME mir_solver_empty_neighbourhood_np2 PROCESSES 2 PROGRAM mir_solver
  FILTER "MirSolverRefusal.EmptyNeighbourhood")
