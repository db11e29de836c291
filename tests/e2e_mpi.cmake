# The example program under the MPI launcher, one process. The program was
# started by an absolute path, so it looks for its configuration next to
# itself; the file is generated there.
file(GENERATE OUTPUT $<TARGET_FILE_DIR:SA_QAP>/e2e_mpi_np1.cfg
  CONTENT "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename ${CMAKE_SOURCE_DIR}/data/qap20.dat } algorithm SeqAlg } }\n")

set(E2E_MPI_LAUNCH ${MPIEXEC_EXECUTABLE} -np 1 --oversubscribe)
execute_process(COMMAND id -u OUTPUT_VARIABLE E2E_MPI_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(E2E_MPI_UID STREQUAL "0")
  list(APPEND E2E_MPI_LAUNCH --allow-run-as-root)
endif()

# The slow unwinder lets the leak check see through the MPI libraries (they
# have no frame pointers) to the frames its suppressions name.
set(E2E_MPI_ENV
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
  "ASAN_OPTIONS=fast_unwind_on_malloc=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "OMPI_ALLOW_RUN_AS_ROOT=1" "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1"
  "OMPI_MCA_rmaps_base_oversubscribe=1")

add_test(NAME e2e_mpirun_np1
  COMMAND ${E2E_MPI_LAUNCH} $<TARGET_FILE:SA_QAP> -cfg e2e_mpi_np1.cfg
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(e2e_mpirun_np1 PROPERTIES
  ENVIRONMENT "${E2E_MPI_ENV}"
  PASS_REGULAR_EXPRESSION "Cannot open logfile ! Logging to standard output:\nSolv=Seq NPROC=1 F=qap20\\.dat Z=[0-9]+/[0-9]+/[0-9]+/[0-9]+ StartSol=Init  OT=MIN .* PostE=[0-9]+ Seed=[0-9]+ Start=[-0-9T:]+ Wall=[0-9.]+\nBest found solution has the value of [0-9]+\n"
  FAIL_REGULAR_EXPRESSION "failed|Cannot open config file|Unkonwn|Unknown"
  TIMEOUT 120)
