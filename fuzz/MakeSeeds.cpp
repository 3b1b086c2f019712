// Writes generated files of one kind (valid, with one fault, random) into a
// folder: the raw seeds that scripts/fuzz-corpus.sh minimises into a corpus.
//   quorvane_make_seeds program|comment|parameter FOLDER [COUNT]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Generators.h"

int main(int argc, char** argv) {
    using namespace quorvane::reference;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s program|comment|parameter FOLDER [COUNT]\n", argv[0]);
        return 2;
    }
    Kind kind;
    if (std::strcmp(argv[1], "program") == 0) kind = Kind::kProgram;
    else if (std::strcmp(argv[1], "comment") == 0) kind = Kind::kComment;
    else if (std::strcmp(argv[1], "parameter") == 0) kind = Kind::kParameter;
    else return 2;
    const int count = argc > 3 ? std::atoi(argv[3]) : 300;
    Rng rng(0xC0FFEEu + static_cast<unsigned>(kind));
    int written = 0;
    for (Shape shape : kShapes) {
        for (int i = 0; i < count; ++i) {
            const Bytes f = Generate(kind, shape, rng);
            if (f.size() > 8192) continue;  // the fuzz runs' length limit
            std::ofstream out(std::string(argv[2]) + "/" + Name(shape)[0] + std::to_string(i), std::ios::binary);
            out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
            ++written;
        }
    }
    std::printf("%d files\n", written);
    return 0;
}
