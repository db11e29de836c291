# Builds and runs the tiny user project of this directory against Quenchel,
# as a user would get it. Run with cmake -P and:
#   MODE       package (install, then find_package from a project that
#              enables only C++), package_c (the same from a project that
#              enables C and C++), pkgconfig (install, then a plain compiler
#              call with pkg-config's flags) or subdirectory
#              (add_subdirectory on the sources)
#   BUILD_DIR  the Quenchel build tree (package, pkgconfig)
#   SOURCE_DIR the Quenchel sources
#   WORK_DIR   a scratch directory, emptied first
#   CXX        the C++ compiler of the build
#   SANITIZE   ON when the build uses the sanitizers (the user program then
#              needs them too)
#   PRIVATE_HEADERS  headers of include/ that must not be installed
#   PYTHON     the interpreter of the Python module, when it is built: the
#              installed package must import and name the version
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/src ${WORK_DIR}/run)
set(prefix ${WORK_DIR}/prefix)
file(COPY ${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt ${CMAKE_CURRENT_LIST_DIR}/consumer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tutorial.cpp ${CMAKE_CURRENT_LIST_DIR}/walk_problem.h
  DESTINATION ${WORK_DIR}/src)

set(san_flags "")
if(SANITIZE)
  set(san_flags -fsanitize=address,undefined -fno-omit-frame-pointer)
endif()
list(JOIN san_flags " " san_flags_text)

# The headers the user program includes all at once: the installed ones, or
# for the source tree every header of include/ that would be installed.
if(MODE STREQUAL "subdirectory")
  file(GLOB headers RELATIVE ${SOURCE_DIR}/include ${SOURCE_DIR}/include/*.h)
  list(REMOVE_ITEM headers ${PRIVATE_HEADERS})
else()
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  file(GLOB headers RELATIVE ${prefix}/include/Quenchel ${prefix}/include/Quenchel/*.h)
  # The installed set is every header of include/ but the private ones.
  file(GLOB expected RELATIVE ${SOURCE_DIR}/include ${SOURCE_DIR}/include/*.h)
  list(REMOVE_ITEM expected ${PRIVATE_HEADERS})
  list(SORT headers)
  list(SORT expected)
  if(NOT headers STREQUAL expected)
    message(FATAL_ERROR "installed headers: ${headers}\nexpected: ${expected}")
  endif()
  foreach(h ${PRIVATE_HEADERS})
    if(EXISTS ${prefix}/include/Quenchel/${h})
      message(FATAL_ERROR "private header ${h} was installed")
    endif()
  endforeach()
  foreach(f lib/libquenchel.a lib/cmake/Quenchel/QuenchelConfig.cmake
      lib/cmake/Quenchel/QuenchelConfigVersion.cmake lib/cmake/Quenchel/QuenchelTargets.cmake
      lib/pkgconfig/quenchel.pc bin/quenchel-plot share/Quenchel/progress.rsc
      share/doc/Quenchel/configuration.md share/doc/Quenchel/README.md)
    if(NOT EXISTS ${prefix}/${f})
      message(FATAL_ERROR "not installed: ${f}")
    endif()
  endforeach()
  if(PYTHON)
    set(ENV{PYTHONPATH} ${prefix}/lib/python3/dist-packages)
    execute_process(COMMAND ${PYTHON} -c "import quenchel; print('quenchel', quenchel.version())"
      WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "quenchel ${VERSION_WANTED}\n")
      message(FATAL_ERROR "the installed Python package: status ${rc}\n${out}${err}")
    endif()
  endif()
  # The installed README links the documents beside it.
  file(READ ${prefix}/share/doc/Quenchel/README.md readme)
  string(FIND "${readme}" "](configuration.md)" linked)
  string(FIND "${readme}" "](docs/" unlinked)
  if(linked EQUAL -1 OR NOT unlinked EQUAL -1)
    message(FATAL_ERROR "the installed README does not link the documents beside it")
  endif()
endif()
set(all "")
foreach(h ${headers})
  string(APPEND all "#include \"${h}\"\n")
endforeach()
# The user's program sees the same names when it includes <Quenchel/...>.
if(NOT MODE STREQUAL "subdirectory")
  list(GET headers 0 first)
  string(APPEND all "#include <Quenchel/${first}>\n")
endif()

if(MODE STREQUAL "pkgconfig")
  file(WRITE ${WORK_DIR}/src/all_headers.h "${all}")
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  run(pkg-config --modversion quenchel)
  string(STRIP "${last_output}" version)
  if(NOT version STREQUAL VERSION_WANTED)
    message(FATAL_ERROR "pkg-config reports version ${version}, not ${VERSION_WANTED}")
  endif()
  # The flags of the MPI the library was built with, not a module of one
  # MPI vendor that another MPI would not have.
  file(READ ${prefix}/lib/pkgconfig/quenchel.pc pc)
  if(pc MATCHES "Requires")
    message(FATAL_ERROR "quenchel.pc requires another module:\n${pc}")
  endif()
  run(pkg-config --cflags quenchel)
  separate_arguments(cflags UNIX_COMMAND "${last_output}")
  run(pkg-config --libs quenchel)
  separate_arguments(libs UNIX_COMMAND "${last_output}")
  run(${CXX} ${san_flags} ${cflags} -Wall -Wextra -Werror
    ${WORK_DIR}/src/consumer.cpp ${libs} -o ${WORK_DIR}/run/consumer)
  run(${CXX} ${san_flags} ${cflags} -Wall -Wextra -Werror
    ${WORK_DIR}/src/tutorial.cpp ${libs} -o ${WORK_DIR}/run/tutorial)
else()
  file(WRITE ${WORK_DIR}/build/all_headers.h "${all}")
  set(configure -S ${WORK_DIR}/src -B ${WORK_DIR}/build -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${san_flags_text}" "-DCMAKE_EXE_LINKER_FLAGS=${san_flags_text}")
  if(MODE STREQUAL "package_c")
    list(APPEND configure -DCONSUMER_WITH_C=ON)
  endif()
  if(MODE STREQUAL "subdirectory")
    list(APPEND configure -DQUENCHEL_SOURCE=${SOURCE_DIR} -DQUENCHEL_SANITIZE=${SANITIZE})
  else()
    list(APPEND configure -DCMAKE_PREFIX_PATH=${prefix})
    # A later major version is not what is installed.
    execute_process(COMMAND ${CMAKE_COMMAND} ${configure} -DQUENCHEL_WANT_VERSION=3.0
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      message(FATAL_ERROR "find_package(Quenchel 3.0) accepted the installed version")
    endif()
    file(REMOVE_RECURSE ${WORK_DIR}/build/CMakeCache.txt)
    # An earlier minor version of the same major one is compatible.
    run(${CMAKE_COMMAND} ${configure} -DQUENCHEL_WANT_VERSION=2.0)
  endif()
  run(${CMAKE_COMMAND} ${configure})
  # The C++-only project stays one: nothing of the package needs C.
  if(MODE STREQUAL "package")
    file(STRINGS ${WORK_DIR}/build/CMakeCache.txt c_compiler REGEX "^CMAKE_C_COMPILER:")
    if(c_compiler)
      message(FATAL_ERROR "the C++-only project enabled C: ${c_compiler}")
    endif()
  endif()
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 4)
  file(COPY_FILE ${WORK_DIR}/build/consumer ${WORK_DIR}/run/consumer)
  file(COPY_FILE ${WORK_DIR}/build/tutorial ${WORK_DIR}/run/tutorial)
endif()

# Run it on a configuration of its own, started by a relative path so that
# the configuration is looked up in the working directory.
file(WRITE ${WORK_DIR}/run/target.dat "25\n")
file(WRITE ${WORK_DIR}/run/run.cfg "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename target.dat randomseed 3 }
  SA_Scheduler SA_SeqEasyScheduler { subchainfactor 20 } algorithm SeqAlg } }\n")
execute_process(COMMAND ./consumer -cfg run.cfg WORKING_DIRECTORY ${WORK_DIR}/run
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the user program failed (${rc}):\n${err}")
endif()

# The tutorial's program returns the run sequence's status: 0 after a run,
# 1 when the configuration fails.
file(WRITE ${WORK_DIR}/run/empty.cfg "")
file(WRITE ${WORK_DIR}/run/algorithm.cfg "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename target.dat }
  algorithm Quick } }\n")
file(WRITE ${WORK_DIR}/run/data.cfg "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename none.dat }
  algorithm SeqAlg } }\n")
foreach(case "run.cfg|0" "missing.cfg|1" "empty.cfg|1" "algorithm.cfg|1" "data.cfg|1")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 cfg)
  list(GET case 1 want)
  execute_process(COMMAND ./tutorial -cfg ${cfg} WORKING_DIRECTORY ${WORK_DIR}/run
    RESULT_VARIABLE rc OUTPUT_VARIABLE tout ERROR_VARIABLE terr)
  if(NOT rc STREQUAL want)
    message(FATAL_ERROR "the tutorial's program on ${cfg}: status ${rc}, not ${want}\n${tout}${terr}")
  endif()
endforeach()
if(NOT tout MATCHES "Reading data file none\\.dat")
  message(FATAL_ERROR "the tutorial's program did not name the missing data file:\n${tout}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
