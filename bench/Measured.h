// What the reader benchmarks time: the baseline R and each reader's file step,
// over files written once into a temporary folder (so they are in the page
// cache), shared by the Google Benchmark program and the Windows one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Inputs.h"

namespace quorvane::bench {

// R: open the file, one read of all of it into a fresh malloc block, close,
// free. size is the file's size, known in advance. False when the read came short.
bool ReadBaseline(const std::string& path, std::size_t size) noexcept;

// The reader of the input's kind through its file step, as the exports call
// it; the result is released before returning. The result's length, or -1
// when the reader refused the file.
std::int64_t ReadWithReader(Reader reader, const std::string& path) noexcept;

// The inputs written as files in a fresh temporary folder, removed with it.
class InputFiles {
public:
    explicit InputFiles(std::vector<Input> inputs);
    ~InputFiles();
    InputFiles(const InputFiles&) = delete;
    InputFiles& operator=(const InputFiles&) = delete;

    struct File {
        std::string name;
        Reader reader;
        std::string path;
        std::size_t size;
    };
    const std::vector<File>& files() const { return files_; }

private:
    std::string folder_;
    std::vector<File> files_;
};

// The heap one call of the reader holds at its highest, above what was live
// before it, and the length of its result (-1 when refused). Zero heap where
// heap counting does not work.
struct HeapUse {
    std::size_t peak = 0;
    std::int64_t length = -1;
};
HeapUse MeasureHeap(Reader reader, const std::string& path);

// What the issue asks of each row, as a ratio limit ("x R") and, for the
// large inputs, a peak-heap limit ("x result"); 0 where none is set.
struct Target {
    double timeToBaseline = 0;
    double heapToResult = 0;
};
Target TargetFor(const std::string& inputName);

}  // namespace quorvane::bench
