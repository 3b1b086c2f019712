#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dump/Platform.h"
#include "dump/Text.h"

namespace quorvane::dump {

std::vector<std::string> CommandLine(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

bool ReadInput(const std::string& name, std::vector<std::uint8_t>& bytes, std::string& reason) {
    const bool standardInput = name == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        ok = false;
    }
    bytes.clear();
    if (ok && S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
    while (ok) {
        // Fill what is reserved, growing only for pipes and files that grow.
        if (bytes.size() == bytes.capacity()) bytes.reserve(bytes.capacity() < 65536 ? 65536 : bytes.capacity() * 2);
        const std::size_t have = bytes.size();
        const std::size_t room = bytes.capacity() - have;
        bytes.resize(bytes.capacity());
        const ssize_t n = ::read(fd, bytes.data() + have, room);
        if (n < 0 && errno == EINTR) {
            bytes.resize(have);
            continue;
        }
        bytes.resize(have + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n < 0) ok = false;
        if (n <= 0) break;
    }
    const int saved = errno;
    if (!standardInput) ::close(fd);
    if (!ok) reason = std::strerror(saved);
    return ok;
}

namespace {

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
            for (std::size_t n = 1; n <= 4 && n <= bytes.size() - at && !done; ++n) {
                char buffer[32];
                char* in = const_cast<char*>(bytes.data() + at);
                std::size_t inLeft = n;
                char* o = buffer;
                std::size_t oLeft = sizeof buffer;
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

std::string PathName(const std::filesystem::path& path) { return path.native(); }
std::filesystem::path NamePath(const std::string& name) { return std::filesystem::path(name); }

}  // namespace quorvane::dump
