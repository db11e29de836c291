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
