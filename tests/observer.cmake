# The observers of a run: a program that attaches two and the tests that run
# it alone and as a job of four processes.
add_executable(observer_program ${CMAKE_CURRENT_SOURCE_DIR}/observer/observer_program.cpp)
target_link_libraries(observer_program PRIVATE qapexample)
target_compile_definitions(observer_test PRIVATE
  QUENCHEL_OBSERVER_PROGRAM="$<TARGET_FILE:observer_program>")
add_dependencies(observer_test observer_program)
