// Zero pages for tests of large files: n bytes, readable and writable, that
// cost memory only where they are written (a large file's image whose few
// bytes a test sets). Header only, for test programs that link no support
// library (the fault tests link the test build of the core instead).
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace quorvane::test {

// The pages go with the object; data() is null when the system cannot give them.
class ZeroPages {
public:
    explicit ZeroPages(std::size_t n) : size_(n) {
#ifdef _WIN32
        data_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, n, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
        void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
#endif
    }
    ~ZeroPages() {
        if (data_ == nullptr) return;
#ifdef _WIN32
        VirtualFree(data_, 0, MEM_RELEASE);
#else
        ::munmap(data_, size_);
#endif
    }
    ZeroPages(const ZeroPages&) = delete;
    ZeroPages& operator=(const ZeroPages&) = delete;
    std::uint8_t* data() const { return data_; }

private:
    std::uint8_t* data_ = nullptr;
    [[maybe_unused]] std::size_t size_ = 0;
};

}  // namespace quorvane::test
