# What `cmake --install` lays down, the same on Linux and in the Windows SDK:
#   bin/       quorvane-dump, and on Windows Quorvane.dll
#   lib/       libquorvane.so.1 (Linux); libQuorvane.dll.a, Quorvane.lib and
#              Quorvane.def (Windows); cmake/Quorvane/ and pkgconfig/quorvane.pc
#   include/   Quorvane.h
#   the sample files, the README's host section and the dumper's JSON schema
#   (share/ on Linux, the top of the SDK on Windows)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(quorvane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane)
if(WIN32)
  set(quorvane_doc_dir .)
  set(quorvane_samples_dir samples)
  set(quorvane_link_name Quorvane)
else()
  set(quorvane_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quorvane)
  set(quorvane_samples_dir ${CMAKE_INSTALL_DATADIR}/quorvane/samples)
  set(quorvane_link_name quorvane)
endif()

install(TARGETS quorvane EXPORT QuorvaneTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/Quorvane.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # For Microsoft's linker, and the plain export names for a host's own tools.
  install(FILES ${QUORVANE_MSVC_IMPORT_LIB} ${QUORVANE_PLAIN_DEF} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
if(TARGET quorvane-dump)
  install(TARGETS quorvane-dump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The schema of the dumper's JSON lines, beside the README.
  install(FILES ${PROJECT_SOURCE_DIR}/tools/dump/quorvane-dump.schema.json DESTINATION ${quorvane_doc_dir})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION ${quorvane_samples_dir} FILES_MATCHING PATTERN "*.bin")

# find_package(Quorvane CONFIG): the target Quorvane::quorvane.
install(EXPORT QuorvaneTargets NAMESPACE Quorvane:: DESTINATION ${quorvane_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuorvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake INSTALL_DESTINATION ${quorvane_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake ${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
  DESTINATION ${quorvane_cmake_dir})

# pkg-config, relocatable: the prefix is found from the file's own folder.
file(RELATIVE_PATH quorvane_pc_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" quorvane_pc_prefix "${quorvane_pc_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvane.pc.in ${PROJECT_BINARY_DIR}/quorvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The README's section for hosts, on its own.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/README.md quorvane_readme)
string(FIND "${quorvane_readme}" "\n## Use it from your program" quorvane_from)
if(quorvane_from EQUAL -1)
  message(FATAL_ERROR "README.md has no section \"Use it from your program\"")
endif()
string(SUBSTRING "${quorvane_readme}" ${quorvane_from} -1 quorvane_readme)
string(REGEX REPLACE "^\n#" "" quorvane_readme "${quorvane_readme}")
string(FIND "${quorvane_readme}" "\n## " quorvane_to)
string(SUBSTRING "${quorvane_readme}" 0 ${quorvane_to} quorvane_readme)
file(WRITE ${PROJECT_BINARY_DIR}/README.md.new "# Quorvane ${PROJECT_VERSION}\n\n#${quorvane_readme}\n")
file(COPY_FILE ${PROJECT_BINARY_DIR}/README.md.new ${PROJECT_BINARY_DIR}/README.md ONLY_IF_DIFFERENT)
install(FILES ${PROJECT_BINARY_DIR}/README.md DESTINATION ${quorvane_doc_dir})
