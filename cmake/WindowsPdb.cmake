# The .pdb files of the DLL and the dumper, for debuggers on Windows. GNU ld
# (binutils 2.39 and later) writes them with --pdb. The GCC build's own debug
# information is DWARF, which a PDB does not carry: the PDB holds the public
# symbols (every function with external linkage, by name), the modules and the
# section contributions, which is what a debugger needs to name the functions
# of a stack or a crash dump. The binary's CodeView record names its PDB by
# file name alone, so that it is found beside the binary wherever it lies.
#   build/<preset>/Quorvane.pdb, build/<preset>/quorvane-dump.pdb (the link's folder)
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:--pdb=check.pdb" QUORVANE_LINKER_WRITES_PDB)
if(NOT QUORVANE_LINKER_WRITES_PDB)
  message(STATUS "The linker writes no .pdb files (binutils 2.39 or later does): the SDK has none")
  return()
endif()
foreach(target quorvane quorvane-dump)
  if(NOT TARGET ${target})
    continue()
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  # The link runs in the build tree's top folder (Ninja) or the target's own (Makefiles).
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(link_dir ${CMAKE_BINARY_DIR})
  else()
    get_target_property(link_dir ${target} BINARY_DIR)
  endif()
  target_link_options(${target} PRIVATE LINKER:--pdb=${name}.pdb)
  set_target_properties(${target} PROPERTIES QUORVANE_PDB ${link_dir}/${name}.pdb)
endforeach()
