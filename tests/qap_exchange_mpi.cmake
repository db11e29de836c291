# The QAP example's MPI broadcast of solutions and moves, 2 and 3 processes.
quenchel_add_mpi_gtest_program(qap_exchange_test ${CMAKE_CURRENT_SOURCE_DIR}/mpi/qap_exchange_test.cpp)
foreach(np 2 3)
  quenchel_add_mpi_gtest(NAME qap_exchange_np${np} PROCESSES ${np} PROGRAM qap_exchange_test
    TIMEOUT 120)
endforeach()
