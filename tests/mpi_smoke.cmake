# The library linked into a plain MPI program, run as a singleton process and
# as a job of two processes.
add_executable(mpi_smoke ${CMAKE_CURRENT_SOURCE_DIR}/mpi/mpi_smoke.cpp)
target_link_libraries(mpi_smoke PRIVATE quenchel)

set(MPI_SMOKE_LAUNCH ${MPIEXEC_EXECUTABLE} --oversubscribe)
execute_process(COMMAND id -u OUTPUT_VARIABLE MPI_SMOKE_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(MPI_SMOKE_UID STREQUAL "0")
  list(APPEND MPI_SMOKE_LAUNCH --allow-run-as-root)
endif()
set(MPI_SMOKE_ENV
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
  "ASAN_OPTIONS=fast_unwind_on_malloc=0"
  "OMPI_ALLOW_RUN_AS_ROOT=1" "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1")

add_test(NAME mpi_smoke_singleton COMMAND mpi_smoke)
add_test(NAME mpi_smoke_np2 COMMAND ${MPI_SMOKE_LAUNCH} -np 2 $<TARGET_FILE:mpi_smoke>)
set_tests_properties(mpi_smoke_singleton PROPERTIES ENVIRONMENT "${MPI_SMOKE_ENV}"
  PASS_REGULAR_EXPRESSION "processes 1\n1 passed, 0 failed" TIMEOUT 60)
set_tests_properties(mpi_smoke_np2 PROPERTIES ENVIRONMENT "${MPI_SMOKE_ENV}"
  PASS_REGULAR_EXPRESSION "processes 2\n2 passed, 0 failed" TIMEOUT 60)
