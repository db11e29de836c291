# The parallel solvers under load: random configurations of every keyword of
# the clustering and MIR sections, 2 to 8 processes, each run under a time
# limit (scripts/stress_parallel.sh; 200 runs and more by hand). A small
# sample of it runs here; a hang, a non-zero exit, an inconsistent result
# file or a message left unreceived fails it.
# The scripts start the launcher themselves.
set(stress_env "QUENCHEL_QAPLIB_DIR=${QUENCHEL_SHARED_DIR}/qaplib" ${QUENCHEL_MPI_ENV})
add_executable(result_check ${CMAKE_CURRENT_SOURCE_DIR}/stress/result_check.cpp)
target_link_libraries(result_check PRIVATE qapexample)
add_test(NAME stress_parallel_sample
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/stress_parallel.sh
          --runs 4 --seed 20261218 --per-run 60
          --program $<TARGET_FILE:SA_QAP> --check $<TARGET_FILE:result_check>)
set_tests_properties(stress_parallel_sample PROPERTIES
  ENVIRONMENT "${stress_env}"
  PASS_REGULAR_EXPRESSION "\n4 passed, 0 failed\n" TIMEOUT 400)

# A sample of the interrupt trials of jobs of several processes
# (scripts/interrupt_parallel.sh; 20 trials per algorithm by hand).
add_test(NAME interrupt_parallel_sample
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/interrupt_parallel.sh
          --trials 2 --seed 20261218 --max-delay 3000
          --program $<TARGET_FILE:SA_QAP> --check $<TARGET_FILE:result_check>)
set_tests_properties(interrupt_parallel_sample PROPERTIES
  ENVIRONMENT "${stress_env}"
  PASS_REGULAR_EXPRESSION "\n6 passed, 0 failed\n" TIMEOUT 400)
