// Drives one reader call for the instruction counts of scripts/instructions.sh.
//
//   quorvane_instructions write FOLDER [SIZES]        writes a file of every shape at each size
//                                                     (SIZES as 512,16K,1M; by default 512,16K,1M,8M)
//   quorvane_instructions read KIND FILE [LIBRARY]    one call of the reader of KIND (program, comment,
//                                                     parameter) through LIBRARY's exports (by default
//                                                     the build's libquorvane.so.1)
//
// Under callgrind only MeasuredCall is counted (--toggle-collect), the
// second of two calls, so making the inputs, starting the process, loading
// the library and binding the C library's functions stay out of the figures.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "Inputs.h"
#include "Measured.h"

namespace {

namespace qb = quorvane::bench;

__attribute__((noinline)) std::int64_t MeasuredCall(const qb::Exports& exports, qb::Reader reader, const std::string& path) {
    return exports.Read(reader, path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "write") == 0) {
        const auto sizes = qb::ParseSizes(argc == 4 ? argv[3] : "512,16K,1M,8M");
        if (sizes.empty()) return 2;
        for (std::size_t size : sizes) {
            for (qb::Shape shape : qb::kShapes) {
                const std::string name = std::string(qb::ShapeName(shape)) + "-" + qb::SizeName(size);
                const std::string path = std::string(argv[2]) + "/" + name + ".bin";
                const qb::Bytes bytes = qb::MakeInput(shape, size, 0);
                if (!qb::WriteFile(path, bytes)) return 1;
                std::printf("%s %s %zu\n", qb::ReaderName(qb::ReaderOf(shape)), path.c_str(), bytes.size());
            }
        }
        return 0;
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "read") == 0) {
        const std::optional<qb::Reader> named = quorvane::KindNamed(argv[2]);
        if (!named) {
            std::fprintf(stderr, "no reader is named %s\n", argv[2]);
            return 2;
        }
        const qb::Reader reader = *named;
        const qb::Exports exports(argc == 5 ? argv[4] : qb::DefaultLibrary(argv[0]));
        if (!exports.Loaded()) {
            std::fprintf(stderr, "cannot load the library %s\n", exports.Path().c_str());
            return 2;
        }
        const std::string path = argv[3];
        // A first call outside the count binds the library functions the reader calls.
        (void)exports.Read(reader, path.c_str());
        const std::int64_t length = MeasuredCall(exports, reader, path);
        std::printf("%lld\n", static_cast<long long>(length));
        return length < 0 ? 1 : 0;
    }
    std::fprintf(stderr, "usage: quorvane_instructions write FOLDER [SIZES] | read KIND FILE [LIBRARY]\n");
    return 2;
}
