# The cluster synchronizer in MPI jobs of 2, 3, 4 and 8 processes: every
# protocol and winner choice over the world, blocks of four and pairs.
quenchel_add_mpi_gtest_program(synchronizer_test ${CMAKE_CURRENT_SOURCE_DIR}/mpi/synchronizer_test.cpp)
foreach(np 2 3 4 8)
  quenchel_add_mpi_gtest(NAME synchronizer_np${np} PROCESSES ${np} PROGRAM synchronizer_test
    FAIL "bad error|[Uu]nmatched|pending" TIMEOUT 600)
endforeach()
