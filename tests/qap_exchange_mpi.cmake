# The QAP example's MPI broadcast of solutions and moves, 2 and 3 processes.
add_executable(qap_exchange_test ${CMAKE_CURRENT_SOURCE_DIR}/mpi/qap_exchange_test.cpp)
target_link_libraries(qap_exchange_test PRIVATE qapexample)
foreach(np 2 3)
  quenchel_add_mpi_test(NAME qap_exchange_np${np} PROCESSES ${np}
    COMMAND $<TARGET_FILE:qap_exchange_test> ${CMAKE_SOURCE_DIR}/data/qap20.dat
    PASS "processes ${np}\n[0-9]+ checks, 0 failed\n" FAIL "FAIL" TIMEOUT 120)
endforeach()
