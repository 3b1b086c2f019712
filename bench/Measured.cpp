#include "Measured.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "HeapCount.h"
#include "address/AddressReader.h"
#include "comment/CommentReader.h"
#include "program/ProgramReader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace quorvane::bench {

bool ReadBaseline(const std::string& path, std::size_t size) noexcept {
    void* block = std::malloc(size);
    if (block == nullptr) return false;
    std::size_t got = 0;
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD n = 0;
        if (ReadFile(h, block, static_cast<DWORD>(size), &n, nullptr)) got = n;
        CloseHandle(h);
    }
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t n = ::read(fd, block, size);
        if (n > 0) got = static_cast<std::size_t>(n);
        ::close(fd);
    }
#endif
    // Touch the block so that the read cannot be left out.
    volatile std::uint8_t first = got > 0 ? static_cast<std::uint8_t*>(block)[0] : 0;
    (void)first;
    std::free(block);
    return got == size;
}

namespace {

ReadResult Read(Reader reader, const std::string& path) noexcept {
    switch (reader) {
        case Reader::kProgram: return ReadProgramFile(path.c_str());
        case Reader::kComment: return ReadCommentFile(path.c_str());
        case Reader::kAddress: return ReadParameterFile(path.c_str());
    }
    return ReadResult::Fail(Status::kOutOfMemory);
}

}  // namespace

std::int64_t ReadWithReader(Reader reader, const std::string& path) noexcept {
    const ReadResult r = Read(reader, path);
    return r.status == Status::kOk ? r.length : -1;
}

HeapUse MeasureHeap(Reader reader, const std::string& path) {
    ResetPeakHeap();
    const std::size_t before = LiveHeap();
    HeapUse use;
    {
        const ReadResult r = Read(reader, path);
        use.length = r.status == Status::kOk ? r.length : -1;
    }
    use.peak = PeakHeap() - before;
    return use;
}

InputFiles::InputFiles(std::vector<Input> inputs) {
    const auto stamp = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    folder_ = (fs::temp_directory_path() / ("quorvane-bench-" + stamp)).string();
    fs::create_directories(folder_);
    for (Input& in : inputs) {
        const std::string path = (fs::path(folder_) / (in.name + ".bin")).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(in.bytes.data()), static_cast<std::streamsize>(in.bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
        files_.push_back({in.name, in.reader, path, in.bytes.size()});
        Bytes().swap(in.bytes);
    }
}

InputFiles::~InputFiles() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

Target TargetFor(const std::string& name) {
    if (name.rfind("program-adversarial", 0) == 0) return {};  // compared with the ordinary program instead
    if (name == "program-64M") return {3.5, 1.3};
    if (name == "comment-64M") return {1.2, 1.3};
    if (name == "parameter-random-64M") return {1.4, 0};
    if (name == "parameter-dense-64M") return {1.5, 0};
    if (name.find("-512") != std::string::npos || name.find("-16K") != std::string::npos) return {1.5, 0};
    return {};
}

}  // namespace quorvane::bench
