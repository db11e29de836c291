# The example program under the MPI launcher, one process. The program was
# started by an absolute path, so it looks for its configuration next to
# itself; the file is generated there.
file(GENERATE OUTPUT $<TARGET_FILE_DIR:SA_QAP>/e2e_mpi_np1.cfg
  CONTENT "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename ${CMAKE_SOURCE_DIR}/data/qap20.dat } algorithm SeqAlg } }\n")
quenchel_add_mpi_test(NAME e2e_mpirun_np1 PROCESSES 1
  COMMAND $<TARGET_FILE:SA_QAP> -cfg e2e_mpi_np1.cfg
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  PASS "Cannot open logfile ! Logging to standard output:\nSolv=Seq NPROC=1 F=qap20\\.dat Z=[0-9]+/[0-9]+/[0-9]+/[0-9]+ StartSol=Init  OT=MIN .* PostE=[0-9]+ Seed=[0-9]+ Start=[-0-9T:]+ Wall=[0-9.]+\nBest found solution has the value of [0-9]+\n"
  FAIL "failed|Cannot open config file|Unkonwn|Unknown"
  TIMEOUT 120)
