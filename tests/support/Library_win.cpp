/*
 * Wraps LoadLibraryA, GetProcAddress and FreeLibrary around one DLL, held for the object's
 * lifetime.
 */
#include <windows.h>

#include <cstdint>

#include "support/Library.h"

namespace quorvane::test {

Library::Library(const char* path) : module_(LoadLibraryA(path)) {}

Library::~Library() {
    if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

void* Library::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

void* Library::ByOrdinal(int ordinal) const {
    // GetProcAddress reads its second argument as an ordinal when all but the low 16 bits are
    // zero, so the number must lie within 1 to 65535.
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(module_), reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(ordinal))));
}

bool Library::HasOrdinals() { return true; }

}  // namespace quorvane::test
