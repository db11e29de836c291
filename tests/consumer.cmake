# A user's project built against Quenchel in four ways: installed and found
# with find_package (from a project that enables only C++, and from one that
# enables C too), installed and compiled with pkg-config's flags, and added
# with add_subdirectory. Each installs into, or builds in, a scratch
# directory of its own.
foreach(mode package package_c pkgconfig subdirectory)
  add_test(NAME consumer_${mode}
    COMMAND ${CMAKE_COMMAND}
      -DMODE=${mode}
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/consumer_${mode}
      -DCXX=${CMAKE_CXX_COMPILER}
      -DSANITIZE=${QUENCHEL_SANITIZE}
      -DVERSION_WANTED=${PROJECT_VERSION}
      "-DPRIVATE_HEADERS=${QUENCHEL_PRIVATE_HEADERS}"
      "-DPYTHON=${QUENCHEL_PYTHON_EXECUTABLE}"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/consumer_test.cmake)
  set_tests_properties(consumer_${mode} PROPERTIES
    ENVIRONMENT "${QUENCHEL_TEST_ENV}"
    PASS_REGULAR_EXPRESSION "consumer: best cost 0\n"
    TIMEOUT 600)
endforeach()
