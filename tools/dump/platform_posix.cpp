/*
 * Supplies the POSIX side of the platform functions: arguments, whole-file input, code-page
 * decoding through iconv, the terminal test and path names. ReadInput fills one growing block from
 * a file or from standard input and reports failure as the system's error text.
 * MakeCodePageDecoder opens an iconv descriptor and gives it to an IconvDecoder, which closes it
 * when destroyed.
 */
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dump/Platform.h"
#include "dump/Text.h"

namespace quorvane::dump {

std::vector<std::string> CommandLine(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

bool ReadInput(const std::string& name, Block& bytes, std::size_t& size, std::string& reason) {
    const bool standardInput = name == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    int error = ::fstat(fd, &st) == 0 ? 0 : errno;
    // Opening a directory read-only succeeds, so it is turned away here with a clear reason.
    if (error == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
    // One byte more than a regular file's size, so that its end shows without growing.
    std::size_t capacity = error == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 0;
    bytes = AllocateBlock(capacity);
    size = 0;
    if (!bytes) error = ENOMEM;
    while (error == 0) {
        // A 100-byte file gets a capacity of 101: the first read returns 100, the next has one
        // byte of room and returns 0, and nothing grows. Pipes and standard input that is not a
        // regular file start at capacity 0, so they grow before the first read.
        if (size == capacity && !GrowInput(bytes, capacity)) error = ENOMEM;
        if (error != 0) break;
        const ssize_t n = ::read(fd, bytes.get() + size, capacity - size);
        // A signal interrupted the read before any data came; try again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    // The error code is already held in a local, so close cannot change the reason reported.
    if (!standardInput) ::close(fd);
    if (error != 0) reason = std::strerror(error);
    return error == 0;
}

namespace {

// Owns the descriptor. Decode is const but changes the descriptor's conversion state, so two
// threads must not use one decoder at once.
class IconvDecoder final : public Decoder {
public:
    explicit IconvDecoder(iconv_t cd) noexcept : cd_(cd) {}
    ~IconvDecoder() override { iconv_close(cd_); }

    void Decode(std::string_view bytes, const Emit& emit) const override {
        std::size_t at = 0;
        std::string out;
        while (at < bytes.size()) {
            // One character at a time (at most 4 bytes in any code page used
            // here), so a byte that does not decode is set apart alone.
            bool done = false;
            // In cp932 the bytes 82 A0 fail at n = 1 with EINVAL, meaning incomplete, and decode
            // at n = 2.
            for (std::size_t n = 1; n <= 4 && n <= bytes.size() - at && !done; ++n) {
                char buffer[32];
                char* in = const_cast<char*>(bytes.data() + at);
                std::size_t inLeft = n;
                char* o = buffer;
                std::size_t oLeft = sizeof buffer;
                // Resets the shift state, so an earlier attempt cannot affect this one.
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                const std::size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
                if (r != static_cast<std::size_t>(-1) && inLeft == 0) {
                    emit(std::string_view(buffer, sizeof buffer - oLeft), true);
                    at += n;
                    done = true;
                } else if (errno != EINVAL) {
                    break;  // not a character, however many bytes follow
                }
            }
            if (!done) emit(bytes.substr(at++, 1), false);
        }
    }

private:
    iconv_t cd_;
};

}  // namespace

std::unique_ptr<Decoder> MakeCodePageDecoder(const std::string& name, std::string& why) {
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        why = "unknown encoding '" + name + "' (" + std::strerror(errno) + ")";
        return nullptr;
    }
    return std::make_unique<IconvDecoder>(cd);
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

// The native form is already bytes, so a name that is not valid UTF-8 passes through PathName and
// NamePath unchanged.
std::string PathName(const std::filesystem::path& path) { return path.native(); }
std::filesystem::path NamePath(const std::string& name) { return std::filesystem::path(name); }

}  // namespace quorvane::dump
