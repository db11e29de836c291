# The library linked into a plain MPI program, run as a singleton process and
# as a job of two processes.
quenchel_add_mpi_gtest_program(mpi_smoke ${CMAKE_CURRENT_SOURCE_DIR}/mpi/mpi_smoke.cpp)

# A singleton starts MPI without the launcher.
add_test(NAME mpi_smoke_singleton COMMAND mpi_smoke)
set_tests_properties(mpi_smoke_singleton PROPERTIES ENVIRONMENT "${QUENCHEL_MPI_ENV}"
  PASS_REGULAR_EXPRESSION "mpi_smoke processes 1: [1-9][0-9]* passed, 0 failed" TIMEOUT 60)
quenchel_add_mpi_gtest(NAME mpi_smoke_np2 PROCESSES 2 PROGRAM mpi_smoke)
