# Jobs across simulated hosts (scripts/hosts.sh: network namespaces on one
# bridge, the launcher's remote-shell agent entering them): 4 hosts of 2
# processes each, every algorithm once over plain links and once over links
# of 2 ms +- 0.5 ms each way; a seeded job against the same job on this
# machine alone. Label "hosts"; skipped where network namespaces cannot be
# made (not root, no namespaces in the kernel).
set(hosts_run bash ${CMAKE_CURRENT_SOURCE_DIR}/hosts_job.sh ${CMAKE_SOURCE_DIR}/scripts/hosts.sh
  $<TARGET_FILE:SA_QAP> $<TARGET_FILE:result_check> ${CMAKE_SOURCE_DIR}/data/qap20.dat)
function(quenchel_add_hosts_test name)
  add_test(NAME hosts_${name} COMMAND ${hosts_run} ${ARGN})
  set_tests_properties(hosts_${name} PROPERTIES LABELS hosts SKIP_RETURN_CODE 77
    ENVIRONMENT "${QUENCHEL_MPI_ENV}" TIMEOUT 300)
endfunction()
foreach(case seqalg clustered_first clustered_group exchange mir sequential_mir seeded)
  quenchel_add_hosts_test(${case} ${case})
  quenchel_add_hosts_test(${case}_delay ${case} --delay 2+0.5U)
endforeach()
