# QUORVANE_HARDENING: the flags Debian builds its packages with (dpkg-buildflags
# with hardening=+all): fortified libc calls, stack protection, read-only
# relocations bound at load time. The linux preset, whose binaries go into the
# .debs, turns it on; it needs an optimised build (_FORTIFY_SOURCE) and is for
# Linux builds without the sanitizers.
option(QUORVANE_HARDENING "Build with Debian's hardening flags (Linux, optimised builds)" OFF)
if(QUORVANE_HARDENING AND NOT WIN32)
  if(QUORVANE_SANITIZE OR QUORVANE_TSAN OR QUORVANE_FUZZ)
    message(FATAL_ERROR "QUORVANE_HARDENING is for builds without the sanitizers and fuzzers")
  endif()
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
