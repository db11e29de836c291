# The clustering decision model inside a job of four processes.
quenchel_add_mpi_gtest_program(decision_model ${CMAKE_CURRENT_SOURCE_DIR}/mpi/decision_model.cpp)
quenchel_add_mpi_gtest(NAME decision_model_np4 PROCESSES 4 PROGRAM decision_model)
