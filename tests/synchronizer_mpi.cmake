# The cluster synchronizer in MPI jobs of 2, 3, 4 and 8 processes: every
# protocol and winner choice over the world, blocks of four and pairs.
add_executable(synchronizer_test ${CMAKE_CURRENT_SOURCE_DIR}/mpi/synchronizer_test.cpp)
target_link_libraries(synchronizer_test PRIVATE quenchel)
foreach(np 2 3 4 8)
  quenchel_add_mpi_test(NAME synchronizer_np${np} PROCESSES ${np}
    COMMAND $<TARGET_FILE:synchronizer_test>
    PASS "processes ${np}\n[0-9]+ checks, 0 failed\n"
    FAIL "FAIL|bad error|[Uu]nmatched|pending" TIMEOUT 600)
endforeach()
