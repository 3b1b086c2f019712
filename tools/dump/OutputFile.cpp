#include "dump/OutputFile.h"

#include <cstdio>

namespace quorvane::dump {

std::string OutputFile::SameFileAsInput(const std::vector<std::string>& inputs) const {
    FileIdentity target;
    if (target_ == "-" || !IdentifyFile(target_, target)) return std::string();
    for (const std::string& input : inputs) {
        FileIdentity id;
        if (IdentifyFile(input, id) && SameFile(id, target)) return input;
    }
    return std::string();
}

bool OutputFile::Open() {
    if (mode_ == Mode::kEnded) return false;
    if (mode_ != Mode::kClosed) return true;
    if (target_ == "-") {
        std::fflush(stdout);
        handle_ = StandardOutputHandle();
        mode_ = Mode::kStandardOutput;
        return true;
    }
    switch (ExamineTarget(target_, replaced_)) {
        case TargetType::kFolder:
            reason_ = "is a folder";
            mode_ = Mode::kEnded;
            return false;
        case TargetType::kOther:
            if (!OpenForWriting(target_, handle_, reason_)) break;
            mode_ = Mode::kInPlace;
            return true;
        case TargetType::kNone:
        case TargetType::kRegular:
            if (!CreateTemporaryBeside(replaced_, temporary_, handle_, reason_)) break;
            mode_ = Mode::kTemporary;
            return true;
    }
    mode_ = Mode::kEnded;
    return false;
}

bool OutputFile::Write(std::string_view bytes) {
    if (!Open()) return false;
    if (WriteAll(handle_, bytes, reason_)) return true;
    Abandon();
    return false;
}

bool OutputFile::Commit() {
    if (!Open()) return false;
    const Mode mode = mode_;
    mode_ = Mode::kEnded;
    if (!CloseOutput(handle_, mode == Mode::kTemporary, reason_)) {
        if (mode == Mode::kTemporary) RemoveQuietly(temporary_);
        return false;
    }
    if (mode != Mode::kTemporary) return true;
    if (RenameOver(temporary_, replaced_, reason_)) return true;
    RemoveQuietly(temporary_);
    return false;
}

void OutputFile::Abandon() noexcept {
    std::string ignored;
    if (mode_ != Mode::kClosed && mode_ != Mode::kEnded) (void)CloseOutput(handle_, false, ignored);
    if (mode_ == Mode::kTemporary) RemoveQuietly(temporary_);
    mode_ = Mode::kEnded;
}

}  // namespace quorvane::dump
