# python3-quorvane: the Python package of python/ laid out as Debian's Python
# finds it, on libquorvane1's library, with its command and the command's man
# page (packaging/python/stage.py, which lets pip and the package's own build
# decide its files and metadata). QUORVANE_PYTHON_DEB, on in the linux preset;
# building it needs Debian's python3-pip and python3-setuptools.
#   build/<preset>/python-deb/root/   the staged tree, installed below the prefix
option(QUORVANE_PYTHON_DEB "Build the package python3-quorvane (Linux)" OFF)
if(NOT QUORVANE_PYTHON_DEB OR WIN32 OR CMAKE_CROSSCOMPILING OR NOT TARGET quorvane-dump-man)
  return()
endif()

set(quorvane_python_work ${PROJECT_BINARY_DIR}/python-deb)
file(GLOB_RECURSE quorvane_python_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/python/quorvane/*.py ${PROJECT_SOURCE_DIR}/python/quorvane/py.typed)
add_custom_command(OUTPUT ${quorvane_python_work}/stamp
  COMMAND ${QUORVANE_PYTHON3} ${quorvane_packaging}/python/stage.py
    --source ${PROJECT_SOURCE_DIR}/python --work ${quorvane_python_work} --library $<TARGET_FILE:quorvane>
    --libdir ${CMAKE_INSTALL_LIBDIR} --help2man ${QUORVANE_HELP2MAN}
    --changelog ${quorvane_packaging}/debian/changelog --license ${PROJECT_SOURCE_DIR}/LICENSE
  DEPENDS quorvane ${quorvane_python_sources} ${PROJECT_SOURCE_DIR}/python/pyproject.toml
    ${PROJECT_SOURCE_DIR}/python/setup.py ${PROJECT_SOURCE_DIR}/python/README.md
    ${quorvane_packaging}/python/stage.py ${quorvane_packaging}/man/make-man.py
  COMMENT "Laying out python3-quorvane"
  VERBATIM)
add_custom_target(quorvane-python-deb ALL DEPENDS ${quorvane_python_work}/stamp)
install(DIRECTORY ${quorvane_python_work}/root/ DESTINATION . USE_SOURCE_PERMISSIONS COMPONENT python)
list(APPEND QUORVANE_DEB_PACKAGES python python3-quorvane)
