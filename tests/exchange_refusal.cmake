# Clustered runs refused for problems that cannot exchange states or moves.
add_executable(exchange_refusal ${CMAKE_CURRENT_SOURCE_DIR}/mpi/exchange_refusal.cpp)
target_link_libraries(exchange_refusal PRIVATE quenchel)
foreach(case "move;1;CommunicationMode Move: the problem creates no moves"
             "move;2;CommunicationMode Move: the problem creates no moves"
             "mpi;2;the problem's solutions cannot be transferred between processes! No clustered run possible with ExchangeFunctions MPI"
             "own;2;the problem's solutions cannot be transferred between processes! No clustered run possible with the solver's own transfers")
  list(GET case 0 mode)
  list(GET case 1 np)
  list(GET case 2 message)
  # Every process prints the refusal; the launcher reports the status 1.
  quenchel_add_mpi_test(NAME exchange_refusal_${mode}_np${np} PROCESSES ${np}
    COMMAND $<TARGET_FILE:exchange_refusal> ${mode}
    WILL_FAIL FAIL "the run was not refused|configuration refused")
  quenchel_add_mpi_test(NAME exchange_refusal_${mode}_np${np}_message PROCESSES ${np}
    COMMAND $<TARGET_FILE:exchange_refusal> ${mode}
    PASS "n0: SA_ClusteringSolver::ClusteredAnn: ${message}")
endforeach()
