// Writes generated files of one kind (valid, with one fault, random) into a
// folder: the raw seeds that scripts/fuzz-corpus.sh minimises into a corpus.
//   quorvane_make_seeds program|comment|parameter FOLDER [COUNT]
// With `boundaries`, the first boundary file (tests/reference/Boundaries.h)
// to reach each edge the reference readers note (the settings counts at
// their extremes only), up to 8 KiB each: the boundary seeds of the corpora.
//   quorvane_make_seeds boundaries program|comment|parameter FOLDER
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "Boundaries.h"
#include "Generators.h"

namespace {

using namespace quorvane::reference;

bool KindOf(const char* name, Kind& kind) {
    if (std::strcmp(name, "program") == 0) kind = Kind::kProgram;
    else if (std::strcmp(name, "comment") == 0) kind = Kind::kComment;
    else if (std::strcmp(name, "parameter") == 0) kind = Kind::kParameter;
    else return false;
    return true;
}

void WriteTo(const std::string& path, const Bytes& f) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
}

// The fuzz runs' length limit.
constexpr std::size_t kLongest = 8192;

// The edges a seed is written for: all but the settings tags of counts
// between the extremes (0 to 2 and 60 to 62 for blocks, 63, 64, 127, 128 and
// 255 above), which differ only in the value of the count.
bool Wanted(const std::string& edge) {
    int count = 0;
    if (std::sscanf(edge.c_str(), "parameter: tag, count %d", &count) != 1) return true;
    for (int extreme : {0, 1, 2, 60, 61, 62, 63, 64, 127, 128, 255}) {
        if (count == extreme) return true;
    }
    return false;
}

int Boundaries(Kind kind, const std::string& folder) {
    std::vector<BoundaryFile> files = BoundaryFiles(kind);
    if (kind == Kind::kProgram) {
        for (BoundaryFile& b : GrowthPrograms()) files.push_back(std::move(b));
    }
    std::set<std::string> reached;
    int written = 0;
    for (const BoundaryFile& b : files) {
        if (b.file.size() > kLongest) continue;
        Notes notes;
        (void)Read(kind, b.file, &notes);
        bool fresh = false;
        for (const std::string& n : notes) fresh = (Wanted(n) && reached.insert(n).second) || fresh;
        if (!fresh) continue;
        WriteTo(folder + "/b" + std::to_string(written), b.file);
        ++written;
    }
    std::printf("%d files for %zu edges\n", written, reached.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Kind kind;
    if (argc == 4 && std::strcmp(argv[1], "boundaries") == 0 && KindOf(argv[2], kind)) return Boundaries(kind, argv[3]);
    if (argc < 3 || !KindOf(argv[1], kind)) {
        std::fprintf(stderr, "usage: %s program|comment|parameter FOLDER [COUNT]\n"
                             "       %s boundaries program|comment|parameter FOLDER\n", argv[0], argv[0]);
        return 2;
    }
    const int count = argc > 3 ? std::atoi(argv[3]) : 300;
    Rng rng(0xC0FFEEu + static_cast<unsigned>(kind));
    int written = 0;
    for (Shape shape : kShapes) {
        for (int i = 0; i < count; ++i) {
            const Bytes f = Generate(kind, shape, rng);
            if (f.size() > kLongest) continue;
            WriteTo(std::string(argv[2]) + "/" + Name(shape)[0] + std::to_string(i), f);
            ++written;
        }
    }
    std::printf("%d files\n", written);
    return 0;
}
