// Writes the bundled sample files: a small conveyor project of our own making
// (a program, its comments and its parameters) and a program that cannot be
// read, to show a refusal.
//
//   quorvane_make_samples FOLDER
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "address/AddressLayout.h"
#include "comment/CommentLayout.h"
#include "program/ProgramLayout.h"
#include "support/Bytes.h"
#include "support/TempDir.h"

namespace {

using quorvane::test::Bytes;
using quorvane::test::Put16;
using quorvane::test::WriteFile;

void Append(Bytes& b, std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(static_cast<std::uint8_t>(v));
}

void AppendText(Bytes& b, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) b.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
}

// A header of the given size with a project name at its start.
Bytes Header(std::size_t size) {
    Bytes h;
    AppendText(h, "CONVEYOR", 8);
    h.resize(size, 0);
    return h;
}

// A five-byte record taking one step.
void Record(Bytes& b, int code, int byte2 = 1, int byte4 = 0) { Append(b, {5, code, byte2, 0, byte4}); }

Bytes Program() {
    Bytes f = Header(quorvane::kProgramHeaderSize);
    f[quorvane::kProgramMarkAt] = quorvane::kProgramMark;
    // Start/stop latch: a branch (0), a contact (6), two closing records (70, 71).
    Record(f, 0);
    Record(f, 6);
    Record(f, 70);
    Record(f, 71);
    // Two branches merged (1, 2, 24) before the coil (72).
    Record(f, 1);
    Record(f, 2);
    Record(f, 10);
    Record(f, 24);
    Record(f, 72);
    // A two-step 0x3C record, and an unindexed 0x80 record extending its run.
    Append(f, {4, 0x3C, 2, 0});
    Append(f, {4, 0x80, 1, 0});
    // A conditional branch that opens (byte 4 = 16), closed by 73.
    Record(f, 64, 1, 16);
    Record(f, 73);
    // A 0x34 record; the two records after it are skipped by the walk.
    Append(f, {3, 0x34, 0});
    Append(f, {3, 0xF2, 0});
    Append(f, {3, 0x05, 0});
    // A self-closing record, a length-2 record, and the block-ending record.
    Record(f, 77, 1);
    Append(f, {2, 0x3C});
    Record(f, 56);
    return f;
}

Bytes UnclosedProgram() {
    Bytes f = Header(quorvane::kProgramHeaderSize);
    f[quorvane::kProgramMarkAt] = quorvane::kProgramMark;
    Record(f, 0);
    Record(f, 70);
    Record(f, 0);  // a branch that never closes
    Record(f, 6);
    return f;
}

Bytes Comments() {
    struct Entry {
        const char* label;
        int slots;
        std::vector<std::string> texts;
    };
    const std::vector<Entry> entries = {
        {"X0", 8, {"START PUSHBUTTON", "STOP PUSHBUTTON", "EMERGENCY STOP", "BELT SENSOR ENTRY", "BELT SENSOR EXIT",
                   "", "OVERLOAD RELAY", "GUARD DOOR CLOSED"}},
        {"Y0", 4, {"BELT MOTOR RUN", "WARNING LAMP", "", "DIVERTER GATE"}},
        {"M0", 4, {"RUN LATCH", "FAULT MEMORY", "", ""}},
    };
    Bytes f = Header(quorvane::kCommentHeaderSize);
    Append(f, {static_cast<int>(entries.size()), 0});
    for (const Entry& e : entries) {
        AppendText(f, e.label, 6);
        Append(f, {e.slots, 0, 0, 0});
    }
    AppendText(f, "COMMENT", 8);  // the trailer
    for (const Entry& e : entries) {
        for (const std::string& t : e.texts) AppendText(f, t, 40);
    }
    return f;
}

Bytes Parameters() {
    Bytes f = Header(quorvane::kAddressScanStart);
    // A slot-20 record with a value of 300, then the settings block.
    Append(f, {0x00, 0x11, 0x02, 0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01});
    const std::vector<std::array<int, 4>> entries = {
        {0xA8, 0x00, 0x00, 0x10},  // slot 0
        {0xB4, 0x01, 0x00, 0x20},  // slot 1
        {0xC2, 0x01, 0x34, 0x12},  // slot 3, copied to 11 and 12
        {0xC5, 0x00, 0xE8, 0x03},  // slot 4, copied to 13 and 14
        {0x90, 0x00, 0x64, 0x00},  // slot 6
        {0x96, 0x00, 0xFF, 0xFF},  // an unknown code: passed over
        {0xA1, 0x00, 0x07, 0x00},  // slot 18
    };
    Append(f, {0x01, 0x00, static_cast<int>(4 * entries.size() + 6), 0x00, 0x00, 0x20,
               static_cast<int>(entries.size()), 0x00});
    for (const auto& e : entries) Append(f, {e[0], e[1], e[2], e[3]});
    f.resize(f.size() + 16, 0);
    Put16(f, f.size() - 2, 0xFFFF);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane_make_samples FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = WriteFile(dir + "/conveyor.program.bin", Program()) &&
                    WriteFile(dir + "/conveyor.comment.bin", Comments()) &&
                    WriteFile(dir + "/conveyor.parameter.bin", Parameters()) &&
                    WriteFile(dir + "/unclosed.program.bin", UnclosedProgram());
    if (!ok) std::fprintf(stderr, "cannot write the samples into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
