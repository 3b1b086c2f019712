# The readers as a WebAssembly module (bin/quorvane.wasm), with Debian's clang
# for wasm32-wasi, wasi-libc, libc++ and libc++abi for wasm32 and the wasm32
# compiler runtime (scripts/install-deps.sh wasm). A reactor without
# exceptions: the page's script calls its exports after _initialize; it has
# no main and imports only what the page gives it.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Compiler checks compile without linking (a module has no main to link).
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor")
set(QUORVANE_WASM ON CACHE INTERNAL "the build is the WebAssembly module")
