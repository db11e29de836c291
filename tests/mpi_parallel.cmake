# Test programs that check the parallel classes inside the processes of an
# MPI job: the cluster hierarchy for several job sizes and max clusters, and
# the collective operations of the parallel schedulers, the parallel solver
# base.
foreach(prog cluster_hierarchy par_schedulers par_solver)
  add_executable(${prog} ${CMAKE_CURRENT_SOURCE_DIR}/mpi/${prog}.cpp)
  target_include_directories(${prog} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/mpi)
  target_link_libraries(${prog} PRIVATE quenchel)
endforeach()

set(PAR_LAUNCH ${MPIEXEC_EXECUTABLE} --oversubscribe)
execute_process(COMMAND id -u OUTPUT_VARIABLE PAR_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(PAR_UID STREQUAL "0")
  list(APPEND PAR_LAUNCH --allow-run-as-root)
endif()
set(PAR_ENV
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
  "ASAN_OPTIONS=fast_unwind_on_malloc=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "OMPI_ALLOW_RUN_AS_ROOT=1" "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1"
  "OMPI_MCA_rmaps_base_oversubscribe=1")

# Job size and max cluster (-1: the whole hierarchy).
foreach(job "1;-1" "2;0" "2;1" "3;1" "3;-1" "4;1" "4;-1" "6;1" "6;-1" "8;1" "8;2" "8;-1")
  list(GET job 0 np)
  list(GET job 1 mc)
  set(name cluster_hierarchy_np${np}_mc${mc})
  add_test(NAME ${name}
    COMMAND ${PAR_LAUNCH} ${MPIEXEC_NUMPROC_FLAG} ${np} $<TARGET_FILE:cluster_hierarchy> ${mc})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${PAR_ENV}"
    PASS_REGULAR_EXPRESSION "cluster_hierarchy processes ${np}: [1-9][0-9]* passed, 0 failed"
    FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 60)
endforeach()

foreach(np 1 2 3 4)
  add_test(NAME par_schedulers_np${np}
    COMMAND ${PAR_LAUNCH} ${MPIEXEC_NUMPROC_FLAG} ${np} $<TARGET_FILE:par_schedulers>)
  set_tests_properties(par_schedulers_np${np} PROPERTIES ENVIRONMENT "${PAR_ENV}"
    PASS_REGULAR_EXPRESSION "par_schedulers processes ${np}: [1-9][0-9]* passed, 0 failed"
    FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 60)
endforeach()

foreach(case restart selftest)
  add_test(NAME par_solver_${case}
    COMMAND ${PAR_LAUNCH} ${MPIEXEC_NUMPROC_FLAG} 1 $<TARGET_FILE:par_solver> ${case})
  set_tests_properties(par_solver_${case} PROPERTIES ENVIRONMENT "${PAR_ENV}"
    PASS_REGULAR_EXPRESSION "par_solver ${case} processes 1: [1-9][0-9]* passed, 0 failed"
    FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 60)
endforeach()

foreach(np 2 3)
  add_test(NAME par_solver_statistics_np${np}
    COMMAND ${PAR_LAUNCH} ${MPIEXEC_NUMPROC_FLAG} ${np} $<TARGET_FILE:par_solver> statistics)
  set_tests_properties(par_solver_statistics_np${np} PROPERTIES ENVIRONMENT "${PAR_ENV}"
    PASS_REGULAR_EXPRESSION "par_solver statistics processes ${np}: [1-9][0-9]* passed, 0 failed"
    FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 60)
endforeach()

# The parallel Aarts schedule and the time-bounded schedule in jobs of 1, 2
# and 4 processes.
add_executable(time_aarts ${CMAKE_CURRENT_SOURCE_DIR}/mpi/time_aarts.cpp)
target_include_directories(time_aarts PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/mpi)
target_link_libraries(time_aarts PRIVATE quenchel)
foreach(np 1 2 4)
  add_test(NAME time_aarts_np${np}
    COMMAND ${PAR_LAUNCH} ${MPIEXEC_NUMPROC_FLAG} ${np} $<TARGET_FILE:time_aarts>)
  set_tests_properties(time_aarts_np${np} PROPERTIES ENVIRONMENT "${PAR_ENV}"
    PASS_REGULAR_EXPRESSION "time_aarts processes ${np}: [1-9][0-9]* passed, 0 failed"
    FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 60)
endforeach()
