// The native side of the WebAssembly exactness test (tests/wasm/exact.test.mjs):
// files of every kind from the reference generators, each written to disk
// under a name users give such files and read by the library's export of its
// kind (the Linux library, through its path), and by the inspection library
// over the same bytes (kind told by content, refusal). One bundle holds the
// files and what the library said; the test gives the same bytes to the
// module and compares.
//
//   quorvane_wasm_cases OUT.bundle DIR COUNT [FILE...]
// COUNT files per kind and shape, then each FILE as given (a sample, a large
// program), read as every kind. DIR holds the generated files while they are read.
//
// The bundle, little-endian: "QVCASES1", then per case
//   u8 kind (the export), u32 name length, name, u32 size, the file's bytes
//   (or, for a FILE, size 0xFFFFFFFF and the path: the test reads it itself),
//   u8 stored (the export stored a length), i32 length, u8 null, the result bytes,
//   i32 the inspection library's kind (QV_KIND_NONE -1), 32 bytes QV_REFUSAL,
//   and for the program reader's cases the record view of the file read as a
//   program: u8 1 when it walked, u64 records, u32 FNV-1a of every QV_RECORD's
//   bytes in order, 64 bytes QV_RECORDS_END.
#include <Quorvane.h>
#include <QuorvaneInspect.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FromExports.h"
#include "Generators.h"

namespace {

using namespace quorvane::reference;

// Names as users give such files, in turn: the kind's own ending, a plain
// project name, and one with no hint.
const char* NameFor(Kind kind, unsigned n) {
    static const char* kNames[3][3] = {{"MAIN.PRG", "conveyor.program.bin", "backup_0001.dat"},
                                       {"MAIN.CMT", "conveyor.comment.bin", "copy of file"},
                                       {"PARAM.PRM", "conveyor.parameter.bin", "settings.old"}};
    return kNames[static_cast<int>(kind)][n % 3];
}

class Bundle {
public:
    explicit Bundle(const char* path) : out_(path, std::ios::binary) { out_.write("QVCASES1", 8); }
    bool ok() const { return static_cast<bool>(out_); }
    void U8(std::uint8_t v) { out_.put(static_cast<char>(v)); }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.put(static_cast<char>(v >> (8 * i)));
    }
    void Bytes(const void* p, std::size_t n) { out_.write(static_cast<const char*>(p), static_cast<std::streamsize>(n)); }
    void Text(const std::string& s) {
        U32(static_cast<std::uint32_t>(s.size()));
        Bytes(s.data(), s.size());
    }

private:
    std::ofstream out_;
};

// FNV-1a over bytes, continued from h.
std::uint32_t Fnv(std::uint32_t h, const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
    return h;
}

struct RecordDigest {
    std::uint64_t records = 0;
    std::uint32_t hash = 2166136261u;
};

int32_t Digest(void* context, const QV_RECORD* records, uint32_t count) {
    auto* d = static_cast<RecordDigest*>(context);
    d->records += count;
    d->hash = Fnv(d->hash, records, sizeof(QV_RECORD) * count);
    return 1;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

bool ReadFile(const std::string& path, Bytes& bytes) {
    std::ifstream f(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return static_cast<bool>(f) || f.eof();
}

// One case: the export over the file at path, the inspection library over its bytes.
void Case(Bundle& bundle, Kind kind, const std::string& path, const std::string& name, const Bytes& bytes, bool given) {
    bundle.U8(static_cast<std::uint8_t>(kind));
    bundle.Text(name);
    if (given) {
        bundle.U32(0xFFFFFFFFu);
        bundle.Text(path);
    } else {
        bundle.U32(static_cast<std::uint32_t>(bytes.size()));
        bundle.Bytes(bytes.data(), bytes.size());
    }
    constexpr std::int32_t kBefore = -7;
    std::int32_t length = kBefore;
    const auto start = std::chrono::steady_clock::now();
    void* block = ExportOf(kind)(path.c_str(), &length);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    // A figure for large files, not a limit.
    if (given && bytes.size() > (std::size_t{1} << 24)) {
        std::printf("native: %s reader on %s (%llu bytes): %.0f ms\n", Name(kind), name.c_str(),
                    static_cast<unsigned long long>(bytes.size()), took.count());
    }
    const Outcome o = FromCall(block, length, kBefore, FreeLadderData);
    bundle.U8(o.lengthStored ? 1 : 0);
    bundle.U32(static_cast<std::uint32_t>(o.length));
    bundle.U8(o.null ? 1 : 0);
    bundle.Bytes(o.bytes.data(), o.bytes.size());
    QV_FILE* file = QvOpen(bytes.data(), bytes.size(), QV_KIND_AUTO, name.c_str());
    QV_REFUSAL refusal{};
    if (file != nullptr) QvRefusal(file, &refusal);
    bundle.U32(static_cast<std::uint32_t>(file != nullptr ? QvFileKind(file) : -2));
    bundle.Bytes(&refusal, sizeof refusal);
    QvClose(file);
    if (kind != Kind::kProgram) return;
    QV_FILE* program = QvOpen(bytes.data(), bytes.size(), QV_KIND_PROGRAM, nullptr);
    RecordDigest digest;
    QV_RECORDS_END end{};
    std::vector<QV_RECORD> batch(1000);
    const bool walked = program != nullptr && QvRecords(program, Digest, &digest, batch.data(), 1000, &end) != 0;
    QvClose(program);
    bundle.U8(walked ? 1 : 0);
    bundle.U32(static_cast<std::uint32_t>(digest.records));
    bundle.U32(static_cast<std::uint32_t>(digest.records >> 32));
    bundle.U32(digest.hash);
    bundle.Bytes(&end, sizeof end);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: quorvane_wasm_cases OUT.bundle DIR COUNT [FILE...]\n");
        return 2;
    }
    Bundle bundle(argv[1]);
    const std::string dir = argv[2];
    const unsigned count = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    unsigned n = 0;
    for (Kind kind : kKinds) {
        Rng rng(0x5157u + static_cast<unsigned>(kind));
        for (Shape shape : kShapes) {
            for (unsigned i = 0; i < count; ++i, ++n) {
                const Bytes bytes = Generate(kind, shape, rng);
                const std::string name = NameFor(kind, i);
                const std::string path = dir + "/" + name;
                if (!WriteFile(path, bytes)) {
                    std::fprintf(stderr, "cannot write %s\n", path.c_str());
                    return 1;
                }
                Case(bundle, kind, path, name, bytes, false);
            }
        }
    }
    for (int a = 4; a < argc; ++a) {
        Bytes bytes;
        if (!ReadFile(argv[a], bytes)) {
            std::fprintf(stderr, "cannot read %s\n", argv[a]);
            return 1;
        }
        std::string name = argv[a];
        name = name.substr(name.find_last_of('/') + 1);
        for (Kind kind : kKinds) Case(bundle, kind, argv[a], name, bytes, true), ++n;
    }
    if (!bundle.ok()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%u cases\n", n);
    return 0;
}
