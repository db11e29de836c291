# Test programs that check the parallel classes inside the processes of an
# MPI job: the cluster hierarchy for several job sizes and max clusters, and
# the collective operations of the parallel schedulers, the parallel solver
# base.
foreach(prog cluster_hierarchy par_schedulers par_solver time_aarts)
  quenchel_add_mpi_gtest_program(${prog} ${CMAKE_CURRENT_SOURCE_DIR}/mpi/${prog}.cpp)
endforeach()

# Job size and max cluster (-1: the whole hierarchy).
foreach(job "1;-1" "2;0" "2;1" "3;1" "3;-1" "4;1" "4;-1" "6;1" "6;-1" "8;1" "8;2" "8;-1")
  list(GET job 0 np)
  list(GET job 1 mc)
  if(mc LESS 0)
    set(param whole)
  else()
    set(param mc${mc})
  endif()
  quenchel_add_mpi_gtest(NAME cluster_hierarchy_np${np}_mc${mc} PROCESSES ${np}
    PROGRAM cluster_hierarchy FILTER "MaxCluster/Hierarchy.*/${param}")
endforeach()

foreach(np 1 2 3 4)
  quenchel_add_mpi_gtest(NAME par_schedulers_np${np} PROCESSES ${np} PROGRAM par_schedulers)
endforeach()

foreach(case "restart;Restarted*" "selftest;SelfTest*")
  list(GET case 0 name)
  list(GET case 1 test)
  quenchel_add_mpi_gtest(NAME par_solver_${name} PROCESSES 1 PROGRAM par_solver
    FILTER "ParSolver.${test}")
endforeach()

foreach(np 2 3)
  quenchel_add_mpi_gtest(NAME par_solver_statistics_np${np} PROCESSES ${np} PROGRAM par_solver
    FILTER "ParSolver.Statistics*")
endforeach()

# The parallel Aarts schedule and the time-bounded schedule in jobs of 1, 2
# and 4 processes.
foreach(np 1 2 4)
  quenchel_add_mpi_gtest(NAME time_aarts_np${np} PROCESSES ${np} PROGRAM time_aarts)
endforeach()
