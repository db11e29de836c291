# The batch job scripts of docs/parallel.md, run by hand with an early
# signal: SIGUSR1, which the launcher passes on at once, ends the job in
# order with status 0; with SIGTERM both processes still end in order.
add_test(NAME jobscript_sigusr1
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/jobscript_test.sh ${CMAKE_SOURCE_DIR}/docs/parallel.md
    USR1 $<TARGET_FILE:SA_QAP> ${QUENCHEL_SHARED_DIR}/qaplib/tai100a.dat)
set_tests_properties(jobscript_sigusr1 PROPERTIES ENVIRONMENT "${QUENCHEL_MPI_ENV}"
  PASS_REGULAR_EXPRESSION "job ended with status 0\nsolution written\ncost written\nprocess 0 ended in order\nprocess 1 ended in order\n"
  TIMEOUT 300)
add_test(NAME jobscript_sigterm
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/jobscript_test.sh ${CMAKE_SOURCE_DIR}/docs/parallel.md
    TERM $<TARGET_FILE:SA_QAP> ${QUENCHEL_SHARED_DIR}/qaplib/tai100a.dat)
set_tests_properties(jobscript_sigterm PROPERTIES ENVIRONMENT "${QUENCHEL_MPI_ENV}"
  PASS_REGULAR_EXPRESSION "job ended after the timeout\nsolution written\ncost written\nprocess 0 ended in order\nprocess 1 ended in order\n"
  TIMEOUT 300)
