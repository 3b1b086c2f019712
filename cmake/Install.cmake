# What `cmake --install` lays down. On Linux the tree is the Debian packages'
# tree under another prefix, each file in the component that makes its package
# (cmake/Packaging.cmake):
#   lib     libquorvane1      lib/<multiarch>/libquorvane.so.1 (and .so.1.0.0)
#   inspect libquorvane-inspect1  lib/<multiarch>/libquorvane-inspect.so.1 (and .so.1.0.0)
#   dev     libquorvane-dev   include/Quorvane.h, include/QuorvaneInspect.h, lib/<multiarch>/libquorvane.so,
#                             lib/<multiarch>/libquorvane-inspect.so, lib/<multiarch>/cmake/Quorvane/,
#                             lib/<multiarch>/pkgconfig/quorvane.pc and quorvane-inspect.pc
#   tools   quorvane-tools    bin/quorvane-dump, its man page and bash completion,
#                             share/quorvane/ (the JSON schemas, the samples, the viewer page
#                             quorvane-viewer.html)
#   python  python3-quorvane  the Python package (cmake/PythonPackage.cmake)
# and share/doc/<package>/ (copyright, changelog.gz) for each. <multiarch> is
# the platform's folder (x86_64-linux-gnu) where it has one, else lib/.
# The Windows SDK (one zip per architecture, made for its users):
#   bin/       Quorvane.dll, QuorvaneInspect.dll, quorvane-dump.exe and their .pdb files
#   lib/       libQuorvane.dll.a, Quorvane.lib, Quorvane.def, the same three of QuorvaneInspect,
#              cmake/Quorvane/, pkgconfig/quorvane.pc and quorvane-inspect.pc
#   include/   Quorvane.h, QuorvaneInspect.h
#   samples/, LICENSE, README.md (packaging/windows/README.md.in), quorvane-dump.schema.json,
#   quorvane-diff.schema.json, quorvane-viewer.html
# The multiarch folder unless the builder chose another (a build tree that
# GNUInstallDirs gave its plain default "lib" before is moved along).
if(PROJECT_IS_TOP_LEVEL AND NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE)
  get_property(quorvane_libdir_doc CACHE CMAKE_INSTALL_LIBDIR PROPERTY HELPSTRING)
  if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR
     (CMAKE_INSTALL_LIBDIR STREQUAL "lib" AND quorvane_libdir_doc STREQUAL "Object code libraries (lib)"))
    set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (lib/<multiarch>)" FORCE)
  endif()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(quorvane_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(quorvane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane)
if(WIN32)
  set(quorvane_data_dir .)
  set(quorvane_samples_dir samples)
  set(quorvane_link_name Quorvane)
  set(quorvane_inspect_link_name QuorvaneInspect)
else()
  set(quorvane_data_dir ${CMAKE_INSTALL_DATADIR}/quorvane)
  set(quorvane_samples_dir ${CMAKE_INSTALL_DATADIR}/quorvane/samples)
  set(quorvane_link_name quorvane)
  set(quorvane_inspect_link_name quorvane-inspect)
endif()

install(TARGETS quorvane EXPORT QuorvaneTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/Quorvane.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
# The inspection library, in the same CMake package as Quorvane::inspect; its
# shared library in a package of its own (it is versioned on its own).
set_target_properties(quorvane_inspect PROPERTIES EXPORT_NAME inspect)
install(TARGETS quorvane_inspect EXPORT QuorvaneTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT inspect
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT inspect NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/QuorvaneInspect.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
if(WIN32)
  # For Microsoft's linker, and the plain export names for a host's own tools.
  install(FILES ${QUORVANE_MSVC_IMPORT_LIB} ${QUORVANE_PLAIN_DEF}
    ${QUORVANE_INSPECT_MSVC_IMPORT_LIB} ${QUORVANE_INSPECT_DEF}
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
endif()
if(TARGET quorvane-dump)
  install(TARGETS quorvane-dump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  # The schema of the dumper's JSON lines, for the programs that read them.
  install(FILES ${PROJECT_SOURCE_DIR}/tools/dump/quorvane-dump.schema.json
    ${PROJECT_SOURCE_DIR}/tools/dump/quorvane-diff.schema.json DESTINATION ${quorvane_data_dir} COMPONENT tools)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION ${quorvane_samples_dir} COMPONENT tools
    FILES_MATCHING PATTERN "*.bin")
  # The viewer page, beside the schemas: architecture-independent data, in
  # /usr/share/quorvane of quorvane-tools (not under /usr/share/doc, which
  # a system may leave out) and at the top of a zip. Where a cross build's
  # page comes from: tools/CMakeLists.txt.
  get_target_property(quorvane_viewer quorvane-dump QUORVANE_VIEWER)
  install(CODE "
    if(NOT EXISTS \"${quorvane_viewer}\" OR IS_DIRECTORY \"${quorvane_viewer}\")
      message(FATAL_ERROR \"No viewer page to install at '${quorvane_viewer}': a cross build takes the one a \"
        \"native build wrote (QUORVANE_VIEWER_PAGE; the windows presets name build/linux/bin/quorvane-viewer.html: \"
        \"build the linux preset first)\")
    endif()
  " COMPONENT tools)
  install(FILES ${quorvane_viewer} DESTINATION ${quorvane_data_dir} COMPONENT tools)
endif()

# find_package(Quorvane CONFIG): the targets Quorvane::quorvane and Quorvane::inspect. Its files find
# the prefix from their own folder, so a tree moved elsewhere still works.
install(EXPORT QuorvaneTargets NAMESPACE Quorvane:: DESTINATION ${quorvane_cmake_dir} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuorvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake INSTALL_DESTINATION ${quorvane_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake ${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
  DESTINATION ${quorvane_cmake_dir} COMPONENT dev)

# pkg-config. In the SDK zips the prefix is found from the file's own folder
# (a zip is unpacked anywhere); on Linux it is the prefix the tree is
# installed to, written at install time: /usr in the .deb, so that
# `pkg-config --cflags --libs quorvane` gives plain paths.
# quorvane.pc for the four functions, quorvane-inspect.pc for the inspection library.
foreach(pc quorvane quorvane-inspect)
  if(WIN32)
    file(RELATIVE_PATH quorvane_pc_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
    string(REGEX REPLACE "/$" "" quorvane_pc_prefix "\${pcfiledir}/${quorvane_pc_prefix}")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  else()
    set(quorvane_pc_prefix "@quorvane_install_prefix@")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc.in @ONLY)
    install(CODE "
      set(quorvane_install_prefix \"\${CMAKE_INSTALL_PREFIX}\")
      configure_file(\"${PROJECT_BINARY_DIR}/${pc}.pc.in\" \"${PROJECT_BINARY_DIR}/${pc}.pc\" @ONLY)
    " COMPONENT dev)
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

if(WIN32)
  # The PDB files, beside the DLL and the dumper.
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPdb.cmake)
  foreach(target quorvane quorvane_inspect quorvane-dump)
    if(TARGET ${target})
      get_target_property(pdb ${target} QUORVANE_PDB)
      if(pdb)
        install(FILES ${pdb} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib)
      endif()
    endif()
  endforeach()
  # The zip's own README, with the paths as the zip unpacks, and the licence.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(QUORVANE_ZIP_ARCH win32)
    set(QUORVANE_ZIP_CPU x86)
    set(QUORVANE_ZIP_TRIPLE i686-w64-mingw32)
  else()
    set(QUORVANE_ZIP_ARCH win64)
    set(QUORVANE_ZIP_CPU x64)
    set(QUORVANE_ZIP_TRIPLE x86_64-w64-mingw32)
  endif()
  set(QUORVANE_ZIP_TOP Quorvane-${PROJECT_VERSION}-${QUORVANE_ZIP_ARCH})
  configure_file(${quorvane_packaging}/windows/README.md.in ${PROJECT_BINARY_DIR}/README.md @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT lib)
  return()
endif()

# ---- Linux: what Debian asks of every package, and the dumper's man page and completion.
# Stripped as Debian strips (the packages are made with CPACK_STRIP_FILES):
# without the compilers' .comment and .note sections either.
set(quorvane_stripped lib ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:quorvane>
  inspect ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:quorvane_inspect>)
if(TARGET quorvane-dump)
  list(APPEND quorvane_stripped tools ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:quorvane-dump>)
endif()
while(quorvane_stripped)
  list(POP_FRONT quorvane_stripped component file)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  " COMPONENT ${component})
endwhile()
# The changelog's newest entry must be this version: a release adds its entry.
file(STRINGS ${quorvane_packaging}/debian/changelog quorvane_changelog_top LIMIT_COUNT 1)
if(NOT quorvane_changelog_top MATCHES "^quorvane \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry is not ${PROJECT_VERSION}: ${quorvane_changelog_top}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${quorvane_packaging}/debian/changelog ${quorvane_packaging}/debian/copyright.in ${PROJECT_SOURCE_DIR}/LICENSE)
# The copyright file in Debian's machine-readable format, its licence text taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE quorvane_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" quorvane_copyright_line "${quorvane_license}")
set(QUORVANE_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n\nPermission" "Permission" quorvane_license "${quorvane_license}")
string(STRIP "${quorvane_license}" quorvane_license)
string(REPLACE "\n\n" "\n.\n" quorvane_license "${quorvane_license}")
string(REPLACE "\n" "\n " QUORVANE_LICENSE_TEXT "${quorvane_license}")
configure_file(${quorvane_packaging}/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
# The changelog, compressed as Debian wants it (gzip -9, no name or time stamp).
find_program(QUORVANE_GZIP gzip REQUIRED)
execute_process(COMMAND ${QUORVANE_GZIP} -9nc ${quorvane_packaging}/debian/changelog
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

set(QUORVANE_DEB_PACKAGES lib libquorvane1 inspect libquorvane-inspect1 dev libquorvane-dev tools quorvane-tools)
if(TARGET quorvane-dump)
  include(${CMAKE_CURRENT_LIST_DIR}/Manual.cmake)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/PythonPackage.cmake)

# Each package's copyright and changelog, in its own doc folder.
set(quorvane_deb_packages ${QUORVANE_DEB_PACKAGES})
while(quorvane_deb_packages)
  list(POP_FRONT quorvane_deb_packages component package)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endwhile()

# The README's section for hosts, on its own, beside the development files.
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
install(FILES ${PROJECT_BINARY_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libquorvane-dev COMPONENT dev)
