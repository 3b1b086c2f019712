/*
 * Wraps dlopen, dlsym and dlclose around one library, held for the object's lifetime.
 */
#include <dlfcn.h>

#include "support/Library.h"

namespace quorvane::test {

// RTLD_NOW makes an unresolved symbol fail the load here instead of a later call.
Library::Library(const char* path) : module_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}

Library::~Library() {
    if (module_ != nullptr) dlclose(module_);
}

void* Library::Symbol(const char* name) const { return dlsym(module_, name); }

void* Library::ByOrdinal(int) const { return nullptr; }

bool Library::HasOrdinals() { return false; }

}  // namespace quorvane::test
