# The QAP example's MPI broadcast of solutions and moves, 2 and 3 processes.
add_executable(qap_exchange_test ${CMAKE_CURRENT_SOURCE_DIR}/mpi/qap_exchange_test.cpp)
target_link_libraries(qap_exchange_test PRIVATE qapexample)

set(QAP_EXCHANGE_LAUNCH ${MPIEXEC_EXECUTABLE} --oversubscribe)
execute_process(COMMAND id -u OUTPUT_VARIABLE QAP_EXCHANGE_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(QAP_EXCHANGE_UID STREQUAL "0")
  list(APPEND QAP_EXCHANGE_LAUNCH --allow-run-as-root)
endif()
set(QAP_EXCHANGE_ENV
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
  "ASAN_OPTIONS=fast_unwind_on_malloc=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "OMPI_ALLOW_RUN_AS_ROOT=1" "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1")
foreach(np 2 3)
  add_test(NAME qap_exchange_np${np}
    COMMAND ${QAP_EXCHANGE_LAUNCH} ${MPIEXEC_NUMPROC_FLAG} ${np} $<TARGET_FILE:qap_exchange_test>
            ${CMAKE_SOURCE_DIR}/data/qap20.dat)
  set_tests_properties(qap_exchange_np${np} PROPERTIES
    ENVIRONMENT "${QAP_EXCHANGE_ENV}"
    PASS_REGULAR_EXPRESSION "processes ${np}\n[0-9]+ checks, 0 failed\n"
    FAIL_REGULAR_EXPRESSION "FAIL"
    TIMEOUT 120)
endforeach()
