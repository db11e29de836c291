# Replays the saved fuzz findings and seeds of every fuzz target in the normal
# test run (the long fuzzing itself is scripts/fuzz.sh).
file(GLOB QUENCHEL_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
list(FILTER QUENCHEL_FUZZ_TARGETS EXCLUDE REGEX "fuzz_util\\.cpp$")
foreach(fuzz_file ${QUENCHEL_FUZZ_TARGETS})
  get_filename_component(fuzz_name ${fuzz_file} NAME_WE)
  string(REPLACE "fuzz_" "" fuzz_short ${fuzz_name})
  add_executable(${fuzz_name}_replay ${fuzz_file}
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_util.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_include_directories(${fuzz_name}_replay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
  target_link_libraries(${fuzz_name}_replay PRIVATE qapexample)
  add_test(NAME fuzz_replay_${fuzz_short}
    COMMAND ${fuzz_name}_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/${fuzz_short})
  set_tests_properties(fuzz_replay_${fuzz_short} PROPERTIES ENVIRONMENT "${QUENCHEL_TEST_ENV}")
endforeach()
