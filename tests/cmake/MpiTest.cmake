# One multi-process test: a program run under the MPI launcher FindMPI
# reports, with a given number of processes.
#
#   quenchel_add_mpi_test(NAME name PROCESSES n COMMAND program [args...]
#     [PASS regex] [FAIL regex] [TIMEOUT seconds] [WORKING_DIRECTORY dir]
#     [ENVIRONMENT NAME=value...] [WILL_FAIL] [TCP])
#
# Every such test runs oversubscribed (more processes than cores is fine),
# as root where the tests run as root, with processes that yield the core
# while they wait and are bound to none: on a machine of two cores polling,
# pinned processes slow a job down many times. The output that ctest matches
# is read per process (tests/mpi/job_output.cpp): the launcher's tagged
# stream is joined rank by rank, so that no line one process writes in
# pieces is broken by another's. TCP keeps the processes to
# the network transport (--mca btl tcp,self), as between the nodes of a
# cluster, instead of shared memory. The timeout defaults to 60 seconds.
execute_process(COMMAND id -u OUTPUT_VARIABLE QUENCHEL_TEST_UID OUTPUT_STRIP_TRAILING_WHITESPACE)

# What every launch of a job needs in its environment (also the tests that
# start the launcher themselves, from a program or a script): running as
# root allowed, oversubscription, processes that yield and are bound to no
# core.
set(QUENCHEL_MPI_LAUNCH_ENV
  "OMPI_ALLOW_RUN_AS_ROOT=1" "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1"
  "OMPI_MCA_rmaps_base_oversubscribe=1"
  "OMPI_MCA_mpi_yield_when_idle=1" "OMPI_MCA_hwloc_base_binding_policy=none")

# The slow unwinder lets the leak check see through the MPI libraries (they
# have no frame pointers) to the frames its suppressions name.
set(QUENCHEL_MPI_ENV
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
  "ASAN_OPTIONS=fast_unwind_on_malloc=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  ${QUENCHEL_MPI_LAUNCH_ENV})

add_executable(job_output ${CMAKE_CURRENT_LIST_DIR}/../mpi/job_output.cpp)
target_link_libraries(job_output PRIVATE quenchel_test_support)

function(quenchel_add_mpi_test)
  cmake_parse_arguments(T "WILL_FAIL;TCP" "NAME;PROCESSES;PASS;FAIL;TIMEOUT;WORKING_DIRECTORY"
    "COMMAND;ENVIRONMENT" ${ARGN})
  if(NOT T_NAME OR NOT T_PROCESSES OR NOT T_COMMAND)
    message(FATAL_ERROR "quenchel_add_mpi_test: NAME, PROCESSES and COMMAND are required")
  endif()
  set(launch $<TARGET_FILE:job_output> ${MPIEXEC_EXECUTABLE} ${MPIEXEC_NUMPROC_FLAG} ${T_PROCESSES}
    --oversubscribe --tag-output)
  if(QUENCHEL_TEST_UID STREQUAL "0")
    list(APPEND launch --allow-run-as-root)
  endif()
  if(T_TCP)
    list(APPEND launch --mca btl tcp,self)
  endif()
  set(where "")
  if(T_WORKING_DIRECTORY)
    set(where WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${launch} ${T_COMMAND} ${where})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "${QUENCHEL_MPI_ENV};${T_ENVIRONMENT}" TIMEOUT ${T_TIMEOUT})
  if(DEFINED T_PASS)
    set_tests_properties(${T_NAME} PROPERTIES PASS_REGULAR_EXPRESSION "${T_PASS}")
  endif()
  if(DEFINED T_FAIL)
    set_tests_properties(${T_NAME} PROPERTIES FAIL_REGULAR_EXPRESSION "${T_FAIL}")
  endif()
  if(T_WILL_FAIL)
    set_tests_properties(${T_NAME} PROPERTIES WILL_FAIL TRUE)
  endif()
endfunction()

# A GoogleTest program that runs inside an MPI job: its tests and the main
# that gathers every process's verdicts to rank 0, which prints the verdict
# line "<name> processes <n>: <passed> passed, <failed> failed".
function(quenchel_add_mpi_gtest_program name)
  add_executable(${name} ${ARGN} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../mpi/gtest_mpi_main.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../mpi)
  target_link_libraries(${name} PRIVATE quenchel_test_support GTest::gtest)
endfunction()

# One run of such a program as a multi-process test: it passes on the
# verdict line with at least one test passed and none failed.
#
#   quenchel_add_mpi_gtest(NAME name PROCESSES n PROGRAM target
#     [FILTER gtest-filter] [FAIL regex] [TIMEOUT seconds] [TCP])
#
# FILTER picks the tests of this run; FAIL adds patterns of the output that
# fail it besides a failed test.
function(quenchel_add_mpi_gtest)
  cmake_parse_arguments(G "TCP" "NAME;PROCESSES;PROGRAM;FILTER;FAIL;TIMEOUT" "" ${ARGN})
  set(command $<TARGET_FILE:${G_PROGRAM}>)
  if(G_FILTER)
    list(APPEND command --gtest_filter=${G_FILTER})
  endif()
  set(fail "FAILED")
  if(G_FAIL)
    set(fail "${fail}|${G_FAIL}")
  endif()
  set(options "")
  if(G_TIMEOUT)
    list(APPEND options TIMEOUT ${G_TIMEOUT})
  endif()
  if(G_TCP)
    list(APPEND options TCP)
  endif()
  quenchel_add_mpi_test(NAME ${G_NAME} PROCESSES ${G_PROCESSES} COMMAND ${command}
    PASS "${G_PROGRAM} processes ${G_PROCESSES}: [1-9][0-9]* passed, 0 failed"
    FAIL "${fail}" ${options})
endfunction()
