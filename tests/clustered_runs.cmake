# Clustered annealing runs of the example program under the MPI launcher
# with the state check on; each case is a test of its own with a time limit.
add_executable(clustered_runs_test ${CMAKE_CURRENT_SOURCE_DIR}/mpi/clustered_runs_test.cpp)
target_link_libraries(clustered_runs_test PRIVATE quenchel_test_support GTest::gtest_main)
add_dependencies(clustered_runs_test SA_QAP)
gtest_discover_tests(clustered_runs_test NO_PRETTY_VALUES
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  PROPERTIES ENVIRONMENT "${QUENCHEL_TEST_ENV}" TIMEOUT 300 ${QUENCHEL_SHARED_FIXTURE}
  DISCOVERY_TIMEOUT 60)
