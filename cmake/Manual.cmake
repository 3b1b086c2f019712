# The dumper's man page, made from the built dumper's own --help (and each
# subcommand's) with help2man, so that it follows the program: every
# subcommand and option, the exit status, and the examples and files of
# packaging/man/quorvane-dump.h2m. Then its bash completion, which reads the
# same --help when it completes. Both go into quorvane-tools.
#   build/<preset>/man/quorvane-dump.1.gz   (the target quorvane-dump-man, part of the build)
if(CMAKE_CROSSCOMPILING OR QUORVANE_SANITIZE OR QUORVANE_TSAN OR QUORVANE_FUZZ)
  return()  # the packages' builds only
endif()
find_program(QUORVANE_HELP2MAN help2man)
# Debian's Python, the one the native build needs anyway (standard library only).
find_program(QUORVANE_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT QUORVANE_PYTHON3)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(QUORVANE_PYTHON3 ${Python3_EXECUTABLE} CACHE FILEPATH "" FORCE)
endif()
if(NOT QUORVANE_HELP2MAN)
  set(QUORVANE_HELP2MAN help2man-is-missing)  # the build says so; install-deps.sh installs it
endif()

set(quorvane_man ${PROJECT_BINARY_DIR}/man/quorvane-dump.1.gz)
add_custom_command(OUTPUT ${quorvane_man}
  COMMAND ${QUORVANE_PYTHON3} ${quorvane_packaging}/man/make-man.py
    --help2man ${QUORVANE_HELP2MAN} --include ${quorvane_packaging}/man/quorvane-dump.h2m
    --changelog ${quorvane_packaging}/debian/changelog --license ${PROJECT_SOURCE_DIR}/LICENSE
    --output ${quorvane_man}
    -- $<TARGET_FILE:quorvane-dump>
  DEPENDS quorvane-dump ${quorvane_packaging}/man/make-man.py ${quorvane_packaging}/man/quorvane-dump.h2m
    ${quorvane_packaging}/debian/changelog ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Writing the man page of quorvane-dump from its --help"
  VERBATIM)
add_custom_target(quorvane-dump-man ALL DEPENDS ${quorvane_man})

install(FILES ${quorvane_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
install(FILES ${quorvane_packaging}/bash-completion/quorvane-dump
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tools)
