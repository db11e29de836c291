# Jobs across simulated hosts (scripts/hosts.sh: network namespaces on one
# bridge, the launcher's remote-shell agent entering them): 4 hosts of 2
# processes each, every algorithm once over plain links and once over links
# of 2 ms +- 0.5 ms each way; a seeded job against the same job on this
# machine alone; over delayed links, a time budget of "ExchangeAlg" meeting
# less often than planned; a host lost in a checkpointed run, its
# processes killed or its link cut; a second cluster removed exactly.
# Label "hosts"; skipped where network namespaces cannot be made (not root,
# no namespaces in the kernel).
set(hosts_run bash ${CMAKE_CURRENT_SOURCE_DIR}/hosts_job.sh ${CMAKE_SOURCE_DIR}/scripts/hosts.sh
  $<TARGET_FILE:SA_QAP> $<TARGET_FILE:result_check>)
function(quenchel_add_hosts_test name data)
  add_test(NAME hosts_${name} COMMAND ${hosts_run} ${data} ${ARGN})
  set_tests_properties(hosts_${name} PROPERTIES LABELS hosts SKIP_RETURN_CODE 77
    ENVIRONMENT "${QUENCHEL_MPI_ENV}" TIMEOUT 300)
endfunction()
set(hosts_small ${CMAKE_SOURCE_DIR}/data/qap20.dat)
foreach(case seqalg clustered_first clustered_group exchange exchange_timed mir sequential_mir seeded)
  quenchel_add_hosts_test(${case} ${hosts_small} ${case})
  quenchel_add_hosts_test(${case}_delay ${hosts_small} ${case} --delay 2+0.5U)
endforeach()
# The simulated hosts themselves: what down and the guard remove.
quenchel_add_hosts_test(cleanup ${hosts_small} cleanup)
# The lost host: a run long enough to be in the middle of its annealing.
foreach(case kill:seqalg kill:clustered_first kill:exchange cut:seqalg cut:clustered_group cut:exchange)
  string(REPLACE ":" "_" name ${case})
  quenchel_add_hosts_test(${name} ${QUENCHEL_SHARED_DIR}/qaplib/tai50a.dat ${case})
endforeach()
