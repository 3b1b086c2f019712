// The catch-all around code that may run out of memory (the model's vectors
// and strings throw std::bad_alloc). In a build without exceptions (the
// WebAssembly module) there is nothing to catch: an allocation that fails
// there stops the module, and the caller (the page's script) says so.
#pragma once

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
#define QUORVANE_TRY try
#define QUORVANE_CATCH_ALL catch (...)
#else
#define QUORVANE_TRY if (true)
#define QUORVANE_CATCH_ALL else
#endif
