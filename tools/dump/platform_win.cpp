/*
 * Supplies the Windows side of the platform functions, keeping strings in UTF-8 for the rest of
 * the program and converting to UTF-16 at the system calls. ToUtf8 and ToWide do that conversion
 * for arguments, file names, error texts and decoded characters. ReadInput fills one growing block
 * from a file or standard input. MakeCodePageDecoder checks a code page's number with the system
 * before a CodePageDecoder is built on it.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "dump/Platform.h"
#include "dump/Text.h"

namespace quorvane::dump {

namespace {

// The first call only measures, the second fills the string. A length of -1 means w ends in a NUL,
// which is then counted in the result; a length of 0 makes the call fail and gives an empty
// string.
std::string ToUtf8(const wchar_t* w, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, length, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, length, s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring ToWide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// The system's words for an error code, without the trailing line break.
std::string Reason(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer in text, hence the
    // cast; LocalFree below releases it and accepts null if the call failed.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string s = n > 0 ? ToUtf8(text, static_cast<int>(n)) : "error " + std::to_string(code);
    LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s;
}

}  // namespace

// The parameters are ignored because the narrow argv cannot hold every Unicode name; the arguments
// are taken again from the wide command line.
std::vector<std::string> CommandLine(int, char**) {
    // Binary mode stops the C runtime from turning \n into \r\n on output and from altering input
    // bytes.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // Length -1 leaves a NUL inside the string; going through c_str() drops it.
    for (int i = 0; i < count; ++i) args.push_back(ToUtf8(wide[i], -1).c_str());
    LocalFree(wide);
    return args;
}

bool ReadInput(const std::string& name, Block& bytes, std::size_t& size, std::string& reason) {
    const bool standardInput = name == "-";
    // The sharing flags let a file be read while another program has it open for writing or
    // deletes it.
    HANDLE h = standardInput ? GetStdHandle(STD_INPUT_HANDLE)
                             : CreateFileW(ToWide(name).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // CreateFileW fails with INVALID_HANDLE_VALUE, while GetStdHandle gives null when the process
    // has no such handle.
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        reason = Reason(GetLastError());
        return false;
    }
    // One byte more than a file's size, so that its end shows without growing.
    LARGE_INTEGER length{};
    std::size_t capacity = !standardInput && GetFileSizeEx(h, &length) ? static_cast<std::size_t>(length.QuadPart) + 1 : 0;
    bytes = AllocateBlock(capacity);
    size = 0;
    DWORD error = bytes ? 0 : ERROR_NOT_ENOUGH_MEMORY;
    while (error == 0) {
        // Standard input starts with capacity 0, so this grows the block before the first read.
        if (size == capacity && !GrowInput(bytes, capacity)) error = ERROR_NOT_ENOUGH_MEMORY;
        if (error != 0) break;
        const std::size_t room = capacity - size;
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB and the loop fetches
        // the rest.
        if (!ReadFile(h, bytes.get() + size, room > 0x40000000u ? 0x40000000u : static_cast<DWORD>(room), &got, nullptr)) {
            error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) error = 0;  // the end of a pipe
            break;
        }
        if (got == 0) break;
        size += got;
    }
    if (!standardInput) CloseHandle(h);
    if (error != 0) reason = Reason(error);
    return error == 0;
}

namespace {

class CodePageDecoder final : public Decoder {
public:
    explicit CodePageDecoder(UINT codePage) noexcept : codePage_(codePage) {}

    void Decode(std::string_view bytes, const Emit& emit) const override {
        std::size_t at = 0;
        while (at < bytes.size()) {
            // A lead byte with no byte after it is tried alone.
            const std::size_t n =
                IsDBCSLeadByteEx(codePage_, static_cast<BYTE>(bytes[at])) && bytes.size() - at >= 2 ? 2 : 1;
            wchar_t w[4];
            // MB_ERR_INVALID_CHARS makes the call fail on bytes with no mapping instead of putting
            // in a substitute character.
            const int got = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data() + at,
                                                static_cast<int>(n), w, 4);
            if (got > 0) {
                emit(ToUtf8(w, got), true);
                at += n;
            } else {
                // Only the first byte of a failed pair is given up; the second is tried again as
                // the start of a character.
                emit(bytes.substr(at++, 1), false);
            }
        }
    }

private:
    UINT codePage_;
};

}  // namespace

std::unique_ptr<Decoder> MakeCodePageDecoder(const std::string& name, std::string& why) {
    unsigned number = 0;
    // cp1252, windows-1252 and plain 1252 all give 1252. The prefixes are matched in lower case,
    // as Decoder::Make passes them.
    const std::string digits = name.rfind("cp", 0) == 0 ? name.substr(2)
                               : name.rfind("windows-", 0) == 0 ? name.substr(8)
                               : name == "shift_jis" || name == "sjis" ? "932"
                                                                        : name;
    // A bare "cp" leaves no digits and is refused.
    bool numeric = !digits.empty();
    for (char c : digits) {
        if (c < '0' || c > '9') numeric = false;
        else number = number * 10 + static_cast<unsigned>(c - '0');
    }
    CPINFO info{};
    // GetCPInfo fails for a code page that is not installed or not valid.
    if (!numeric || number > 65535 || !GetCPInfo(number, &info)) {
        why = "unknown encoding '" + name + "'";
        return nullptr;
    }
    return std::make_unique<CodePageDecoder>(number);
}

bool StderrIsTerminal() {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a redirected stderr gives false.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string PathName(const std::filesystem::path& path) {
    const std::wstring& w = path.native();
    return ToUtf8(w.c_str(), static_cast<int>(w.size()));
}
std::filesystem::path NamePath(const std::string& name) { return std::filesystem::path(ToWide(name)); }

}  // namespace quorvane::dump
