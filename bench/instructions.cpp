// Drives one reader call for the instruction counts of scripts/instructions.sh.
//
//   quorvane_instructions write FOLDER         writes the fixed inputs (the table's, 8 times smaller)
//   quorvane_instructions read KIND FILE       one call of the reader of KIND (program, comment, parameter)
//
// Under callgrind only MeasuredCall is counted (--toggle-collect), the
// second of two calls, so making the inputs, starting the process and
// binding the C library's functions stay out of the figures.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "Inputs.h"
#include "Measured.h"

namespace {

__attribute__((noinline)) std::int64_t MeasuredCall(quorvane::bench::Reader reader, const std::string& path) {
    return quorvane::bench::ReadWithReader(reader, path);
}

}  // namespace

int main(int argc, char** argv) {
    using quorvane::bench::Reader;
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
        for (const quorvane::bench::Input& in : quorvane::bench::TableInputs(8)) {
            const char* kind = in.reader == Reader::kProgram ? "program" : in.reader == Reader::kComment ? "comment" : "parameter";
            const std::string path = std::string(argv[2]) + "/" + in.name + ".bin";
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(in.bytes.data()), static_cast<std::streamsize>(in.bytes.size()));
            if (!out) return 1;
            std::printf("%s %s %zu\n", kind, path.c_str(), in.bytes.size());
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "read") == 0) {
        const std::string kind = argv[2];
        const Reader reader = kind == "program" ? Reader::kProgram : kind == "comment" ? Reader::kComment : Reader::kAddress;
        const std::string path = argv[3];
        // A first call outside the count binds the library functions the reader calls.
        (void)quorvane::bench::ReadWithReader(reader, path);
        const std::int64_t length = MeasuredCall(reader, path);
        std::printf("%lld\n", static_cast<long long>(length));
        return length < 0 ? 1 : 0;
    }
    std::fprintf(stderr, "usage: quorvane_instructions write FOLDER | read KIND FILE\n");
    return 2;
}
