# Runs of the budget schedule of the clustering solver (every algorithm
# that takes it) and of the exchange algorithm under the MPI launcher.
add_executable(budget_runs_test ${CMAKE_CURRENT_SOURCE_DIR}/mpi/budget_runs_test.cpp)
target_link_libraries(budget_runs_test PRIVATE quenchel_test_support GTest::gtest_main)
add_dependencies(budget_runs_test SA_QAP)
gtest_discover_tests(budget_runs_test NO_PRETTY_VALUES
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  PROPERTIES ENVIRONMENT "${QUENCHEL_TEST_ENV}" TIMEOUT 120 ${QUENCHEL_SHARED_FIXTURE}
  DISCOVERY_TIMEOUT 60)
