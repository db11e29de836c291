# The TSP example's collective exchange of solutions and moves, in jobs of
# two and three processes.
quenchel_add_mpi_gtest_program(tsp_exchange ${CMAKE_CURRENT_SOURCE_DIR}/mpi/tsp_exchange.cpp)
foreach(np 2 3)
  quenchel_add_mpi_gtest(NAME tsp_exchange_np${np} PROCESSES ${np} PROGRAM tsp_exchange)
endforeach()
