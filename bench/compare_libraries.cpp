// Two builds of the library against each other on generated files: every
// export's result (null or not), what it stored through outLen, and the
// bytes of the block must be the same.
//
//   quorvane_compare_libraries OLD_LIBRARY NEW_LIBRARY [FILES_PER_READER] [SEED]
//
// The files mix the shapes each reader accepts with damaged, cut and
// random ones, so that every refusal is met too. Exit status 0 when the
// builds agree on every file.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Reader = void* (*)(const char*, std::int32_t*);
using Free = void (*)(void*);

// One build of the library and the four exports looked up in it. If loading fails the pointers
// stay null, which Loaded() reports.
struct Library {
    void* handle = nullptr;
    Reader program = nullptr, comment = nullptr, address = nullptr;
    Free release = nullptr;

    explicit Library(const char* path) {
        // Both builds export the same names. RTLD_LOCAL keeps them out of the global scope, and
        // each lookup goes through its own handle. RTLD_NOW resolves symbols at once, so an
        // unresolved one fails here and not in the middle of a run.
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        program = reinterpret_cast<Reader>(dlsym(handle, "GetLadderData"));
        comment = reinterpret_cast<Reader>(dlsym(handle, "GetLadderCommentData"));
        address = reinterpret_cast<Reader>(dlsym(handle, "GetLadderAddressData"));
        release = reinterpret_cast<Free>(dlsym(handle, "FreeLadderData"));
    }
    bool Loaded() const { return program && comment && address && release; }
};

// The source of every random choice in the files. The standard fixes the output of mt19937_64, and
// plain modulo is used instead of a standard distribution, whose results may differ between
// libraries.
class Gen {
public:
    explicit Gen(std::uint64_t seed) : rng_(seed) {}
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(rng_()); }
    // n must not be 0, since Below divides by it.
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }

private:
    std::mt19937_64 rng_;
};

// Low byte first, into bytes that must already exist: 0x1234 is stored as 34 12.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

// A few bytes changed, or the file cut, or both, now and then.
void Damage(Gen& g, Bytes& f, std::size_t from) {
    // The size test keeps the range given to Below above zero. Only these byte changes respect
    // from; the cut below may reach into the header.
    if (g.OneIn(4) && f.size() > from) {
        for (std::uint32_t k = 1 + g.Below(3); k > 0; --k) f[from + g.Below(static_cast<std::uint32_t>(f.size() - from))] = g.Byte();
    }
    // The new length runs from 0 to the full size, so a file can end up empty or keep its length.
    if (g.OneIn(5)) f.resize(g.Below(static_cast<std::uint32_t>(f.size() + 1)));
}

// Builds 68 header bytes and then records, each a length byte that counts itself, a code byte and
// the remaining bytes.
Bytes ProgramFile(Gen& g) {
    static const std::uint8_t kCodes[] = {0x00, 0x01, 0x05, 0x06, 0x16, 0x17, 0x18, 0x19, 0x1C, 0x30, 0x32, 0x34,
                                          0x38, 0x3C, 0x40, 0x41, 0x46, 0x4D, 0x68, 0x6C, 0x80, 0x81, 0x82, 0x90,
                                          0xA5, 0xEF, 0xF0, 0xF5, 0xF9, 0xFA, 0xFF};
    static const std::vector<std::vector<std::uint8_t>> kBlocks = {
        {0x00, 0x46}, {0x00, 0x06, 0x46, 0x47}, {0x01, 0x00, 0x18, 0x46}, {0x38}, {0x34}, {0x3C},
        {0x4D}, {0x40, 0x46}, {0x00, 0x46, 0x06, 0x38}, {0x02, 0x1A, 0x4D}};
    Bytes f(68);
    for (auto& b : f) b = g.Byte();
    // One file in twenty draws 0, 1 or 2 here, so some of those still carry the usual 1.
    f[42] = g.OneIn(20) ? static_cast<std::uint8_t>(g.Below(3)) : 1;
    // Shape 1 gives arbitrary records, the others whole blocks; shape 3 is the long one, with 2000
    // records or more.
    const std::uint32_t shape = g.Below(4);
    const std::uint32_t records = shape == 3 ? 2000 + g.Below(30000) : g.Below(400);
    // With 0x7FFFFFFF a change is so unlikely that the blocks in two files of three stay
    // practically as listed.
    const std::uint32_t changes = g.OneIn(3) ? 300 : 0x7FFFFFFF;  // how rarely a block's code is changed
    for (std::uint32_t r = 0; r < records;) {
        if (shape != 1) {  // blocks that close, with some codes changed
            for (std::uint8_t code : kBlocks[g.Below(static_cast<std::uint32_t>(kBlocks.size()))]) {
                // code is a copy, so a change here leaves the shared table as it was for later
                // files.
                if (g.OneIn(changes)) code = kCodes[g.Below(sizeof kCodes)];
                // Codes 0x40 and 0x4D mostly open and close (byte 4 is 16, byte 2 is 1).
                const bool reads = code == 0x40 || code == 0x4D;
                const std::uint8_t length = static_cast<std::uint8_t>(reads ? 5 : g.OneIn(3) ? 3 : 3 + g.Below(6));
                f.push_back(length);
                f.push_back(code);
                for (int b = 2; b < length; ++b) {
                    std::uint8_t v = static_cast<std::uint8_t>(1 + g.Below(2));
                    // In files with rare changes the condition always holds; in the others one
                    // byte in eight keeps its random 1 or 2.
                    if (reads && (changes > 300 || !g.OneIn(8))) v = b == 4 ? 16 : 1;
                    f.push_back(v);
                }
                // Records the walk skips, after an indexed one; records without an entry.
                if (g.OneIn(12)) f.insert(f.end(), {3, static_cast<std::uint8_t>(0x90 + g.Below(0x70)), 0});
                if (g.OneIn(20)) f.insert(f.end(), {2, static_cast<std::uint8_t>(g.OneIn(2) ? 0x3C : 0x46)});
                if (g.OneIn(20)) f.insert(f.end(), {4, static_cast<std::uint8_t>(0x80 + g.Below(3)), 2, 0});
                // Counted per code inside the block, so a block of four begun at the last record
                // runs three past the target.
                ++r;
            }
            continue;
        }
        // Anything: lengths from 0 (rarely) to 9, one-byte records, any code.
        const std::uint8_t length = static_cast<std::uint8_t>(g.OneIn(200) ? 0 : (g.OneIn(3) ? 1 : 2 + g.Below(8)));
        f.push_back(length);
        // Lengths 0 and 1 add nothing beyond the length byte; length 5 adds a code and three
        // random bytes.
        for (int b = 1; b < std::max<int>(length, 1); ++b) f.push_back(b == 1 ? kCodes[g.Below(sizeof kCodes)] : g.Byte());
        ++r;
    }
    if (g.OneIn(2)) Damage(g, f, 68);
    return f;
}

// Builds 72 header bytes, a 16-bit entry count, ten bytes per entry (six of label, then a 32-bit
// slot count), eight trailer bytes and the text.
Bytes CommentFile(Gen& g) {
    Bytes f(72);
    for (auto& b : f) b = g.Byte();
    const std::uint32_t n = g.OneIn(30) ? 0 : 1 + g.Below(g.OneIn(10) ? 300 : 12);
    f.resize(74 + 10 * n + 8);
    // One file in fifty claims 32768 entries or more, far beyond the 300 at most that are written.
    Put16(f, 72, g.OneIn(50) ? 0x8000 + g.Below(0x8000) : n);
    std::uint64_t total = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::size_t at = 74 + 10 * j;
        const bool blank = g.OneIn(15);
        for (int k = 0; k < 6; ++k) f[at + k] = blank ? 0x20 : static_cast<std::uint8_t>('A' + g.Below(26));
        // One count in forty has its top bit set, which makes it negative when read as a signed
        // 32-bit number.
        std::uint32_t count = g.OneIn(40) ? 0x80000000u + g.Below(1000) : (g.OneIn(8) ? 0 : g.Below(40));
        // Half of the blank entries get blanks in the low count bytes too: 0x00012020 is stored as
        // 20 20 01 00.
        if (blank && g.OneIn(2)) count = 0x2020u | (g.Below(4) << 16);
        Put32(f, at + 6, count);
        // Summed in 64 bits, so several counts of 0x80000000 or more do not wrap to a small total.
        total += count;
    }
    for (std::size_t k = 74 + 10 * n; k < f.size(); ++k) f[k] = g.Byte();
    const std::uint32_t width = g.Below(50);
    // The text follows the counts at 0 to 49 bytes a slot, plus up to 39 spare bytes: 120 slots of
    // width 40 give 4800 and the spare. Huge totals are taken as 10 slots, and 4000 is the cap,
    // which keeps the files small.
    const std::uint64_t text = std::min<std::uint64_t>(total < 0x80000000u ? total : 10, 4000) * width + g.Below(40);
    for (std::uint64_t k = 0; k < text; ++k) f.push_back(static_cast<std::uint8_t>(g.OneIn(4) ? ' ' : 'a' + g.Below(26)));
    Damage(g, f, 72);
    return f;
}

// Starts from random bytes and writes tokens over them at random places, so a later token may
// overwrite part of an earlier one.
Bytes ParameterFile(Gen& g) {
    Bytes f(200 + g.Below(g.OneIn(10) ? 40000 : 1500));
    for (auto& b : f) b = g.Byte();
    static const std::uint8_t kForms[][2] = {{0x00, 0x30}, {0x01, 0x31}, {0x01, 0x32}, {0x01, 0x33}, {0x02, 0x31},
                                             {0x02, 0x32}, {0x02, 0x33}, {0x00, 0x31}, {0x02, 0x30}, {0x03, 0x31}};
    static const std::uint8_t kCodes[] = {0x90, 0x92, 0x9C, 0x9D, 0xA0, 0xA1, 0xA8, 0xB4, 0xB5, 0xC2, 0xC5, 0x00, 0x96, 0xFF};
    const std::uint32_t tokens = g.Below(30);
    // The size test keeps the subtraction below from reaching zero or wrapping; files of 250 bytes
    // or fewer stay purely random.
    for (std::uint32_t t = 0; t < tokens && f.size() > 250; ++t) {
        const std::size_t at = 240 + g.Below(static_cast<std::uint32_t>(f.size() - 240));
        Bytes token;
        switch (g.Below(5)) {
            case 0: {
                const auto& form = kForms[g.Below(10)];
                token = {0x00, 0x11, form[0], form[1]};
                for (int k = 0; k < 12; ++k) token.push_back(g.Byte());
                break;
            }
            case 1: case 2: {
                const std::uint8_t count = static_cast<std::uint8_t>(g.OneIn(10) ? g.Below(256) : g.Below(12));
                // Stored in one byte below, so it is exact only up to a count of 62, which gives
                // 254; a count of 63 gives 258 and is stored as 2.
                const std::uint32_t length = 4u * count + 6u;
                token = {g.Byte(), g.OneIn(6) ? std::uint8_t{0x11} : g.Byte(),
                         static_cast<std::uint8_t>(g.OneIn(5) ? g.Byte() : length), 0x00, 0x00, 0x20, count, g.Byte()};
                // Together with the 0x11 above, this sometimes makes a header begin with 00 11,
                // the same pair that starts the records of case 0.
                if (g.OneIn(8)) token[0] = 0x00;
                for (std::uint32_t e = 0; e < count; ++e) {
                    token.insert(token.end(), {kCodes[g.Below(sizeof kCodes)], static_cast<std::uint8_t>(g.OneIn(6) ? 2 + g.Below(5) : g.Below(2)), g.Byte(), g.Byte()});
                }
                break;
            }
            case 3: token = Bytes(1 + g.Below(20), 0x20); break;
            default: token = Bytes(1 + g.Below(8), 0x00); break;
        }
        for (std::size_t k = 0; k < token.size(); ++k) {
            // Past the end each byte is appended or dropped at even odds, so a token there can
            // lengthen the file and arrive with gaps.
            if (at + k < f.size()) f[at + k] = token[k];
            else if (g.OneIn(2)) f.push_back(token[k]);
        }
    }
    Damage(g, f, 256);
    return f;
}

struct Outcome {
    bool null;
    std::int32_t length;
    Bytes bytes;
};

// Placed in the length before each call; finding it afterwards means the export stored nothing
// through outLen.
constexpr std::int32_t kUntouched = 0x5EEDF00D;

Outcome Call(const Library& lib, Reader reader, const char* path) {
    std::int32_t length = kUntouched;
    void* p = reader(path, &length);
    Outcome o{p == nullptr, length, {}};
    if (p != nullptr) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        // Copied before the release, and it relies on the reader having set the length whenever it
        // returns a block.
        o.bytes.assign(b, b + length);
        // The block goes back to the build that made it, as the two need not share an allocator.
        lib.release(p);
    }
    return o;
}

}  // namespace

// Exits with 2 for bad usage or a library that does not load, 1 when any file differed and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OLD_LIBRARY NEW_LIBRARY [FILES_PER_READER] [SEED]\n", argv[0]);
        return 2;
    }
    const Library before(argv[1]);
    const Library after(argv[2]);
    if (!before.Loaded() || !after.Loaded()) {
        std::fprintf(stderr, "cannot load the libraries: %s\n", dlerror());
        return 2;
    }
    const long count = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 100000;
    const std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 20261222;
    // Named after the seed alone, so runs at the same time need different seeds or they would
    // overwrite each other's file.bin.
    const auto dir = std::filesystem::temp_directory_path() / ("quorvane-compare-" + std::to_string(seed));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "file.bin").string();

    struct Kind {
        const char* name;
        Bytes (*make)(Gen&);
        // A pointer to member, so one table row picks the matching export from either build.
        Reader Library::*reader;
    };
    const Kind kinds[] = {{"program", ProgramFile, &Library::program},
                          {"comment", CommentFile, &Library::comment},
                          {"parameter", ParameterFile, &Library::address}};
    int differing = 0;
    for (const Kind& kind : kinds) {
        // Mixing in the name gives each kind its own sequence. std::hash differs between standard
        // libraries, so a seed repeats the same files only with the same one.
        Gen g(seed ^ std::hash<std::string>{}(kind.name));
        std::map<std::string, long> outcomes;
        long same = 0;
        for (long i = 0; i < count; ++i) {
            const Bytes file = kind.make(g);
            {
                // The inner scope closes the stream, so the bytes are flushed before either build
                // opens the file.
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
            }
            const Outcome a = Call(before, before.*kind.reader, path.c_str());
            const Outcome b = Call(after, after.*kind.reader, path.c_str());
            if (a.null == b.null && a.length == b.length && a.bytes == b.bytes) {
                ++same;
            } else if (differing++ < 10) {
                // The counter rises for every difference, but only the first ten, over all kinds
                // together, are kept and printed.
                const std::string keep = (dir / (std::string(kind.name) + "-differs-" + std::to_string(i) + ".bin")).string();
                std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
                std::printf("%s file %ld differs (kept as %s): null %d/%d, outLen %d/%d\n", kind.name, i, keep.c_str(),
                            a.null, b.null, a.length, b.length);
            }
            // Tallied from the first build's outcome alone, to show how many files were accepted
            // and how the others were refused.
            outcomes[a.null ? (a.length == kUntouched ? "null, outLen untouched" : "null, outLen " + std::to_string(a.length))
                            : "a block"]++;
        }
        std::printf("%s: %ld files, %ld the same", kind.name, count, same);
        for (const auto& [what, n] : outcomes) std::printf("; %s: %ld", what.c_str(), n);
        std::printf("\n");
    }
    // Only the working file goes; the folder and the differing files kept in it stay for
    // inspection.
    std::filesystem::remove(path);
    return differing == 0 ? 0 : 1;
}
