# The TSP example's collective exchange of solutions and moves, in jobs of
# two and three processes.
add_executable(tsp_exchange ${CMAKE_CURRENT_SOURCE_DIR}/mpi/tsp_exchange.cpp)
target_link_libraries(tsp_exchange PRIVATE tspexample)

set(TSP_MPI_LAUNCH ${MPIEXEC_EXECUTABLE} --oversubscribe)
execute_process(COMMAND id -u OUTPUT_VARIABLE TSP_MPI_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(TSP_MPI_UID STREQUAL "0")
  list(APPEND TSP_MPI_LAUNCH --allow-run-as-root)
endif()
set(TSP_MPI_ENV
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
  "ASAN_OPTIONS=fast_unwind_on_malloc=0"
  "OMPI_ALLOW_RUN_AS_ROOT=1" "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1")
foreach(np 2 3)
  add_test(NAME tsp_exchange_np${np} COMMAND ${TSP_MPI_LAUNCH} -np ${np} $<TARGET_FILE:tsp_exchange>)
  set_tests_properties(tsp_exchange_np${np} PROPERTIES ENVIRONMENT "${TSP_MPI_ENV}"
    PASS_REGULAR_EXPRESSION "processes ${np}\n[0-9]+ passed, 0 failed" TIMEOUT 60)
endforeach()
