# Clustered runs refused for problems that cannot exchange states or moves.
add_executable(exchange_refusal ${CMAKE_CURRENT_SOURCE_DIR}/mpi/exchange_refusal.cpp)
target_link_libraries(exchange_refusal PRIVATE quenchel)
set(REFUSAL_LAUNCH ${MPIEXEC_EXECUTABLE} --oversubscribe)
execute_process(COMMAND id -u OUTPUT_VARIABLE REFUSAL_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(REFUSAL_UID STREQUAL "0")
  list(APPEND REFUSAL_LAUNCH --allow-run-as-root)
endif()
set(REFUSAL_ENV
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
  "ASAN_OPTIONS=fast_unwind_on_malloc=0"
  "OMPI_ALLOW_RUN_AS_ROOT=1" "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1")
foreach(case "move;1;CommunicationMode Move: the problem creates no moves"
             "move;2;CommunicationMode Move: the problem creates no moves"
             "mpi;2;the problem's solutions cannot be transferred between processes! No clustered run possible with ExchangeFunctions MPI"
             "own;2;the problem's solutions cannot be transferred between processes! No clustered run possible with the solver's own transfers")
  list(GET case 0 mode)
  list(GET case 1 np)
  list(GET case 2 message)
  # Every process prints the refusal; the launcher reports the status 1.
  add_test(NAME exchange_refusal_${mode}_np${np}
    COMMAND ${REFUSAL_LAUNCH} ${MPIEXEC_NUMPROC_FLAG} ${np} $<TARGET_FILE:exchange_refusal> ${mode})
  set_tests_properties(exchange_refusal_${mode}_np${np} PROPERTIES ENVIRONMENT "${REFUSAL_ENV}"
    WILL_FAIL TRUE FAIL_REGULAR_EXPRESSION "the run was not refused|configuration refused" TIMEOUT 60)
  add_test(NAME exchange_refusal_${mode}_np${np}_message
    COMMAND ${REFUSAL_LAUNCH} ${MPIEXEC_NUMPROC_FLAG} ${np} $<TARGET_FILE:exchange_refusal> ${mode})
  set_tests_properties(exchange_refusal_${mode}_np${np}_message PROPERTIES ENVIRONMENT "${REFUSAL_ENV}"
    PASS_REGULAR_EXPRESSION "n0: SA_ClusteringSolver::ClusteredAnn: ${message}" TIMEOUT 60)
endforeach()
