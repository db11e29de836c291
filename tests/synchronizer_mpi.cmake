# The cluster synchronizer in MPI jobs of 2, 3, 4 and 8 processes: every
# protocol and winner choice over the world, blocks of four and pairs.
add_executable(synchronizer_test ${CMAKE_CURRENT_SOURCE_DIR}/mpi/synchronizer_test.cpp)
target_link_libraries(synchronizer_test PRIVATE quenchel)

set(SYNC_TEST_LAUNCH ${MPIEXEC_EXECUTABLE} --oversubscribe)
execute_process(COMMAND id -u OUTPUT_VARIABLE SYNC_TEST_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(SYNC_TEST_UID STREQUAL "0")
  list(APPEND SYNC_TEST_LAUNCH --allow-run-as-root)
endif()
set(SYNC_TEST_ENV
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
  "ASAN_OPTIONS=fast_unwind_on_malloc=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "OMPI_ALLOW_RUN_AS_ROOT=1" "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1")

foreach(np 2 3 4 8)
  add_test(NAME synchronizer_np${np}
    COMMAND ${SYNC_TEST_LAUNCH} ${MPIEXEC_NUMPROC_FLAG} ${np} $<TARGET_FILE:synchronizer_test>)
  set_tests_properties(synchronizer_np${np} PROPERTIES
    ENVIRONMENT "${SYNC_TEST_ENV}"
    PASS_REGULAR_EXPRESSION "processes ${np}\n[0-9]+ checks, 0 failed\n"
    FAIL_REGULAR_EXPRESSION "FAIL|bad error|[Uu]nmatched|pending"
    TIMEOUT 600)
endforeach()
