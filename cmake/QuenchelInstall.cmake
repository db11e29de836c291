# Install rules: the library, its public headers under include/Quenchel, the
# CMake package (find_package(Quenchel) gives the imported target
# Quenchel::quenchel with its include directory and MPI dependency), the
# package version file and a pkg-config file.
include(CMakePackageConfigHelpers)

set(QUENCHEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quenchel)

install(TARGETS quenchel EXPORT QuenchelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${QUENCHEL_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Quenchel)
install(EXPORT QuenchelTargets NAMESPACE Quenchel:: DESTINATION ${QUENCHEL_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuenchelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QuenchelConfig.cmake
  INSTALL_DESTINATION ${QUENCHEL_CMAKE_DIR})
# Releases of one major version keep the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuenchelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuenchelConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QuenchelConfigVersion.cmake
  DESTINATION ${QUENCHEL_CMAKE_DIR})

# The pkg-config file carries the compile and link flags of the MPI that
# this build found (whatever its vendor), so that a plain compiler call
# with them builds a program without MPI's own pkg-config module.
set(QUENCHEL_PC_MPI_CFLAGS "")
foreach(option ${MPI_CXX_COMPILE_OPTIONS})
  string(APPEND QUENCHEL_PC_MPI_CFLAGS " ${option}")
endforeach()
foreach(dir ${MPI_CXX_INCLUDE_DIRS})
  string(APPEND QUENCHEL_PC_MPI_CFLAGS " -I${dir}")
endforeach()
set(QUENCHEL_PC_MPI_LIBS "")
foreach(flag ${MPI_CXX_LINK_FLAGS})
  string(APPEND QUENCHEL_PC_MPI_LIBS " ${flag}")
endforeach()
foreach(lib ${MPI_CXX_LIBRARIES})
  if(lib MATCHES "^-")
    string(APPEND QUENCHEL_PC_MPI_LIBS " ${lib}")
  elseif(IS_ABSOLUTE "${lib}")
    string(APPEND QUENCHEL_PC_MPI_LIBS " ${lib}")
  else()
    string(APPEND QUENCHEL_PC_MPI_LIBS " -l${lib}")
  endif()
endforeach()
file(RELATIVE_PATH QUENCHEL_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/quenchel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/quenchel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quenchel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The plotting command for the picture files.
install(PROGRAMS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/plot.sh
  DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME quenchel-plot)
# The progress trace and the documentation.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/progress.rsc DESTINATION ${CMAKE_INSTALL_DATADIR}/Quenchel)
file(GLOB QUENCHEL_DOCS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.md)
install(FILES ${QUENCHEL_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README beside them: its links point into docs/ of the source tree,
# while the documents are installed next to it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/README.md quenchel_readme)
string(REPLACE "](docs/" "](" quenchel_readme "${quenchel_readme}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.md "${quenchel_readme}")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
