# The resume tests kill runs of this program at a fixed proposal.
add_executable(resume_probe ${CMAKE_CURRENT_SOURCE_DIR}/resume/probe.cpp)
target_link_libraries(resume_probe PRIVATE qapexample)
target_compile_definitions(resume_test PRIVATE
  QUENCHEL_RESUME_PROBE="$<TARGET_FILE:resume_probe>")
add_dependencies(resume_test resume_probe)
