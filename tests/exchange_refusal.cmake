# Clustered runs refused for problems that cannot exchange states or moves:
# the run status and rank 0's message, each a test of its own.
quenchel_add_mpi_gtest_program(exchange_refusal ${CMAKE_CURRENT_SOURCE_DIR}/mpi/exchange_refusal.cpp)
foreach(case "move;1" "move;2" "mpi;2" "own;2")
  list(GET case 0 mode)
  list(GET case 1 np)
  quenchel_add_mpi_gtest(NAME exchange_refusal_${mode}_np${np} PROCESSES ${np}
    PROGRAM exchange_refusal FILTER "Exchanges/ExchangeRefusal.RunStatusIsOne/${mode}")
  quenchel_add_mpi_gtest(NAME exchange_refusal_${mode}_np${np}_message PROCESSES ${np}
    PROGRAM exchange_refusal FILTER "Exchanges/ExchangeRefusal.RankZeroNamesTheMissingExchange/${mode}")
endforeach()
