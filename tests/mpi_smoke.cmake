# The library linked into a plain MPI program, run as a singleton process and
# as a job of two processes.
add_executable(mpi_smoke ${CMAKE_CURRENT_SOURCE_DIR}/mpi/mpi_smoke.cpp)
target_link_libraries(mpi_smoke PRIVATE quenchel)

add_test(NAME mpi_smoke_singleton COMMAND mpi_smoke)
set_tests_properties(mpi_smoke_singleton PROPERTIES ENVIRONMENT "${QUENCHEL_MPI_ENV}"
  PASS_REGULAR_EXPRESSION "processes 1\n1 passed, 0 failed" TIMEOUT 60)
quenchel_add_mpi_test(NAME mpi_smoke_np2 PROCESSES 2 COMMAND $<TARGET_FILE:mpi_smoke>
  PASS "processes 2\n2 passed, 0 failed")
