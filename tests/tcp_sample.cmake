# Between the nodes of a cluster the processes of a job talk over the
# network, not through shared memory: a sample of the multi-process tests
# (every annealing algorithm of the parallel solvers once, and every
# protocol of the synchronizer) runs with the TCP transport alone. The loop
# factor search runs its clustered runs one chain long ("timelimit 0").
quenchel_add_mpi_gtest(NAME synchronizer_np3_tcp PROCESSES 3 PROGRAM synchronizer_test TCP
  FAIL "bad error|[Uu]nmatched|pending" TIMEOUT 300)

set(tcp_data ${CMAKE_SOURCE_DIR}/data/qap20.dat)
set(tcp_easy "SA_Scheduler SA_EasyScheduler { SA_Scheduler { initaccratio 0.8 } coolingratio 0.7 subchainfactor 0.5 }")
set(tcp_base "SA_Solver { datafilename ${tcp_data} randomseed 11 }")
foreach(case
    "seqalg|SA_ClusteringSolver|${tcp_base} ${tcp_easy} algorithm SeqAlg"
    "clustered_first|SA_ClusteringSolver|${tcp_base} ${tcp_easy} algorithm ClusteredAlg"
    "clustered_group|SA_ClusteringSolver|${tcp_base} ${tcp_easy} CommunicateInCluster Group ChooseMove best algorithm ClusteredAlg"
    "exchange|SA_ClusteringSolver|${tcp_base} SA_Scheduler SA_BudgetScheduler { iterations 20000 } algorithm ExchangeAlg"
    "loop_factor|SA_ClusteringSolver|${tcp_base} SA_Scheduler SA_AartsScheduler { SA_Scheduler { timelimit 0 } } algorithm ComputeLoopFactor"
    "mir|SA_MIRSolver|${tcp_base} algorithm MIR Samples 3 SA_Scheduler SA_MIRScheduler { SA_Scheduler { initaccratio 0.5 } }"
    "sequential_mir|SA_MIRSolver|${tcp_base} algorithm SequentialMIR Samples 3 SA_Scheduler SA_MIRScheduler { SA_Scheduler { initaccratio 0.5 } }")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 solver)
  list(GET case 2 section)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/tcp_${name})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/tcp.cfg "{ SA_Solver ${solver} { ${section} } }\n")
  quenchel_add_mpi_test(NAME tcp_${name}_np3 PROCESSES 3 TCP
    COMMAND $<TARGET_FILE:SA_QAP> -cfg ${dir}/tcp.cfg WORKING_DIRECTORY ${dir}
    PASS "Best found solution has the value of [0-9]+"
    FAIL "MPI_ABORT|failed|Unknown|unrecognized|bad value" TIMEOUT 300)
endforeach()
