# The clustering decision model inside a job of four processes.
quenchel_add_mpi_gtest_program(decision_model ${CMAKE_CURRENT_SOURCE_DIR}/mpi/decision_model.cpp)
quenchel_add_mpi_test(NAME decision_model_np4 PROCESSES 4 COMMAND $<TARGET_FILE:decision_model>
  PASS "decision_model processes 4: [1-9][0-9]* passed, 0 failed" FAIL "FAILED")
