# Test programs that check the parallel classes inside the processes of an
# MPI job: the cluster hierarchy for several job sizes and max clusters, and
# the collective operations of the parallel schedulers, the parallel solver
# base.
foreach(prog cluster_hierarchy par_schedulers par_solver time_aarts)
  add_executable(${prog} ${CMAKE_CURRENT_SOURCE_DIR}/mpi/${prog}.cpp)
  target_include_directories(${prog} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/mpi ${CMAKE_CURRENT_SOURCE_DIR}/support)
  target_link_libraries(${prog} PRIVATE quenchel)
endforeach()

# Job size and max cluster (-1: the whole hierarchy).
foreach(job "1;-1" "2;0" "2;1" "3;1" "3;-1" "4;1" "4;-1" "6;1" "6;-1" "8;1" "8;2" "8;-1")
  list(GET job 0 np)
  list(GET job 1 mc)
  quenchel_add_mpi_test(NAME cluster_hierarchy_np${np}_mc${mc} PROCESSES ${np}
    COMMAND $<TARGET_FILE:cluster_hierarchy> ${mc}
    PASS "cluster_hierarchy processes ${np}: [1-9][0-9]* passed, 0 failed" FAIL "FAILED")
endforeach()

foreach(np 1 2 3 4)
  quenchel_add_mpi_test(NAME par_schedulers_np${np} PROCESSES ${np}
    COMMAND $<TARGET_FILE:par_schedulers>
    PASS "par_schedulers processes ${np}: [1-9][0-9]* passed, 0 failed" FAIL "FAILED")
endforeach()

foreach(case restart selftest)
  quenchel_add_mpi_test(NAME par_solver_${case} PROCESSES 1
    COMMAND $<TARGET_FILE:par_solver> ${case}
    PASS "par_solver ${case} processes 1: [1-9][0-9]* passed, 0 failed" FAIL "FAILED")
endforeach()

foreach(np 2 3)
  quenchel_add_mpi_test(NAME par_solver_statistics_np${np} PROCESSES ${np}
    COMMAND $<TARGET_FILE:par_solver> statistics
    PASS "par_solver statistics processes ${np}: [1-9][0-9]* passed, 0 failed" FAIL "FAILED")
endforeach()

# The parallel Aarts schedule and the time-bounded schedule in jobs of 1, 2
# and 4 processes.
foreach(np 1 2 4)
  quenchel_add_mpi_test(NAME time_aarts_np${np} PROCESSES ${np} COMMAND $<TARGET_FILE:time_aarts>
    PASS "time_aarts processes ${np}: [1-9][0-9]* passed, 0 failed" FAIL "FAILED")
endforeach()
