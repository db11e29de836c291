# The batch job script of docs/parallel.md, run by hand with an early
# SIGTERM: both processes of the job end in order.
add_test(NAME jobscript_sigterm
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/jobscript_test.sh ${CMAKE_SOURCE_DIR}/docs/parallel.md
    $<TARGET_FILE:SA_QAP> ${QUENCHEL_SHARED_DIR}/qaplib/tai100a.dat)
set_tests_properties(jobscript_sigterm PROPERTIES ENVIRONMENT "${QUENCHEL_MPI_ENV}"
  PASS_REGULAR_EXPRESSION "job ended after the timeout\nsolution written\ncost written\nprocess 0 ended in order\nprocess 1 ended in order\n"
  TIMEOUT 300)
