# The TSP example's collective exchange of solutions and moves, in jobs of
# two and three processes.
add_executable(tsp_exchange ${CMAKE_CURRENT_SOURCE_DIR}/mpi/tsp_exchange.cpp)
target_link_libraries(tsp_exchange PRIVATE tspexample)
foreach(np 2 3)
  quenchel_add_mpi_test(NAME tsp_exchange_np${np} PROCESSES ${np} COMMAND $<TARGET_FILE:tsp_exchange>
    PASS "processes ${np}\n[0-9]+ passed, 0 failed")
endforeach()
