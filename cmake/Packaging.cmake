# `cpack --preset linux` makes the Debian packages, one per install component
# (cmake/Install.cmake), in build/linux/packages/:
#   libquorvane1_<version>_amd64.deb       the shared library (symbols, shlibs, ldconfig trigger)
#   libquorvane-inspect1_<version>_amd64.deb  the inspection library (the same three)
#   libquorvane-dev_<version>_amd64.deb    headers, .so links, CMake package, pkg-config files
#   quorvane-tools_<version>_amd64.deb     quorvane-dump, its man page and bash completion, schemas, samples,
#                                          the viewer page
#   python3-quorvane_<version>_amd64.deb   the Python package, on the system's library (when built)
# `cpack --preset windows` and `--preset windows64` make the SDK zips
# build/windows/packages/Quorvane-<version>-win32.zip and
# build/windows64/packages/Quorvane-<version>-win64.zip.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_CONTACT "The Quorvane developers <developers@quorvane.invalid>")
# No summary of its own: CPack would put it above every package's own description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# The packages carry the binaries without their debug information.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${QUORVANE_ZIP_TOP})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE quorvane)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Files from the single package "quorvane" that earlier builds made.
set(quorvane_replaces "quorvane")

# Each description: the synopsis, then paragraphs parted by an empty line
# (CPack indents them as Debian wants).
set(quorvane_about "Quorvane reads the program file, the comment file and the parameter file of a
ladder-logic project and hands their contents to a host program as compact
in-memory layouts, exact to the byte.
")
set(quorvane_components)
set(quorvane_deb_packages ${QUORVANE_DEB_PACKAGES})
while(quorvane_deb_packages)
  list(POP_FRONT quorvane_deb_packages component package)
  string(TOUPPER ${component} c)
  list(APPEND quorvane_components ${component})
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${package})
endwhile()
set(CPACK_COMPONENTS_ALL ${quorvane_components})

# The library. Its Depends come from dpkg-shlibdeps at packaging time
# (cmake/DebianDepends.cmake), not from CPack's own pass, which would also
# write ldconfig calls into postinst and postrm where the trigger does that.
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_DESCRIPTION "readers of ladder-logic project files (shared library)
${quorvane_about}
This package holds the shared library libquorvane.so.1, which exports four C
functions: GetLadderData, GetLadderCommentData, GetLadderAddressData and
FreeLadderData.")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/debian/libquorvane1/shlibs
  ${PROJECT_BINARY_DIR}/debian/libquorvane1/symbols
  ${PROJECT_BINARY_DIR}/debian/libquorvane1/triggers)
foreach(f shlibs symbols triggers)
  configure_file(${quorvane_packaging}/debian/libquorvane1.${f} ${PROJECT_BINARY_DIR}/debian/libquorvane1/${f} COPYONLY)
endforeach()
set(CPACK_DEBIAN_LIB_PACKAGE_SHLIBDEPS OFF)

# The inspection library, versioned on its own: its soname's number is its
# own major version, and the package is named after it.
set(CPACK_DEBIAN_INSPECT_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_INSPECT_DESCRIPTION "readers of ladder-logic project files (inspection library)
${quorvane_about}
This package holds the shared library libquorvane-inspect.so.1, which says
what the readers make of a file's bytes, for tools: the file's kind told by
its content, why a reader refuses it and where (in words too), and what the
program reader did with every record, with the circuit blocks, the comment
entries and the address slots.")
set(quorvane_inspect_debian ${PROJECT_BINARY_DIR}/debian/libquorvane-inspect1)
set(CPACK_DEBIAN_INSPECT_PACKAGE_CONTROL_EXTRA
  ${quorvane_inspect_debian}/shlibs ${quorvane_inspect_debian}/symbols ${quorvane_inspect_debian}/triggers)
foreach(f shlibs symbols triggers)
  configure_file(${quorvane_packaging}/debian/libquorvane-inspect1.${f} ${quorvane_inspect_debian}/${f} COPYONLY)
endforeach()
set(CPACK_DEBIAN_INSPECT_PACKAGE_SHLIBDEPS OFF)
# Each library's Depends, from what it links (cmake/DebianDepends.cmake).
set(QUORVANE_SHLIBDEPS
  LIB ${PROJECT_BINARY_DIR}/bin/libquorvane.so.${PROJECT_VERSION}
  INSPECT ${PROJECT_BINARY_DIR}/bin/libquorvane-inspect.so.${QUORVANE_INSPECT_VERSION})

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "readers of ladder-logic project files (development files)
${quorvane_about}
This package holds what a C or C++ host is built with: the headers
Quorvane.h and QuorvaneInspect.h, the links libquorvane.so and
libquorvane-inspect.so, the CMake package (find_package(Quorvane) gives the
targets Quorvane::quorvane and Quorvane::inspect) and the pkg-config files
quorvane.pc and quorvane-inspect.pc.")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libquorvane1 (= ${PROJECT_VERSION}), libquorvane-inspect1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_CONFLICTS ${quorvane_replaces})
set(CPACK_DEBIAN_DEV_PACKAGE_REPLACES ${quorvane_replaces})

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line dumper of ladder-logic project files
${quorvane_about}
This package holds quorvane-dump, which shows what the readers make of such
files: as text, as JSON lines (with their JSON Schema) or as one
self-contained HTML page; with its man page, its bash completion and sample
files.

It also holds the viewer, /usr/share/quorvane/quorvane-viewer.html: that page
with no files in it, one file to copy to any computer with a browser, where
it opens a project's files and reads them in the browser itself.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONFLICTS ${quorvane_replaces})
set(CPACK_DEBIAN_TOOLS_PACKAGE_REPLACES ${quorvane_replaces})

set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "readers of ladder-logic project files (Python 3)
${quorvane_about}
This package holds the Python 3 package quorvane, which reads the three kinds
of file through the shared library and hands back Python objects, and its
command quorvane, a short summary of each file.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11), libquorvane1 (= ${PROJECT_VERSION}), libquorvane-inspect1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)

set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/DebianDepends.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/DebianDepends.cmake.in ${PROJECT_BINARY_DIR}/DebianDepends.cmake @ONLY)

include(CPack)
