/*
 * Gives the dump tool its reading, decoding, folder listing and output on POSIX systems, through
 * plain descriptors, iconv and stat. Failures come back as a false or special result with the
 * strerror text in reason, or in why for a decoder. Output is built for one order of calls:
 * ExamineTarget finds the file to replace, CreateTemporaryBeside opens a new file in its folder,
 * WriteAll fills it, CloseOutput syncs and closes it, and RenameOver puts it in place.
 * RemoveQuietly drops a temporary that is not wanted.
 */
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dump/Platform.h"
#include "dump/Text.h"

namespace quorvane::dump {

std::vector<std::string> CommandLine(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

// Errors after the open are gathered in error rather than returned at once, so that one exit path
// closes the descriptor. On failure size may already count bytes read before the error.
bool ReadInput(const std::string& name, Block& bytes, std::size_t& size, std::string& reason) {
    const bool standardInput = name == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    int error = ::fstat(fd, &st) == 0 ? 0 : errno;
    // Opening a folder read-only succeeds on POSIX, so it is turned away here, before the read.
    if (error == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
    // One byte more than a regular file's size, so that its end shows without growing.
    std::size_t capacity = error == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 0;
    bytes = AllocateBlock(capacity);
    size = 0;
    if (!bytes) error = ENOMEM;
    // A 10-byte file gets 11 bytes of room: the first read brings 10, the second returns 0 and
    // ends the loop. A pipe starts with capacity 0 and grows first, since a read into no room
    // returns 0 and would look like the end.
    while (error == 0) {
        if (size == capacity && !GrowInput(bytes, capacity)) error = ENOMEM;
        if (error != 0) break;
        const ssize_t n = ::read(fd, bytes.get() + size, capacity - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (!standardInput) ::close(fd);
    if (error != 0) reason = std::strerror(error);
    return error == 0;
}

namespace {

// Owns the iconv descriptor. Decode is const but changes the conversion state behind cd_, so one
// decoder must not be used by two threads at once.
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
            // Tries 1 byte, then 2, up to 4. In cp932 the bytes 82 A0 fail with EINVAL
            // (incomplete) at n = 1 and convert at n = 2, so at moves on by 2.
            for (std::size_t n = 1; n <= 4 && n <= bytes.size() - at && !done; ++n) {
                char buffer[32];
                char* in = const_cast<char*>(bytes.data() + at);
                std::size_t inLeft = n;
                char* o = buffer;
                std::size_t oLeft = sizeof buffer;
                // Puts the descriptor back in its initial state, so that nothing of a failed
                // shorter try leaks into this one.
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
            // Only one byte is given up, and the next try starts at the byte after it, so the loop
            // moves forward on bad input too.
            if (!done) emit(bytes.substr(at++, 1), false);
        }
    }

private:
    iconv_t cd_;
};

}  // namespace

// The descriptor passes to the decoder returned, which closes it.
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

const char kFolderSeparator = '/';

// Entries arrive in readdir's order, unsorted, and some may have been reported before a false
// return. The name passed to found points into the dirent, so it must be copied to outlive the
// call.
bool ListFolder(const std::string& folder, const std::function<void(std::string_view, EntryType)>& found,
                std::string& reason, bool& gone) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        gone = errno == ENOENT;
        reason = std::strerror(errno);
        return false;
    }
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart. It is
        // cleared on each pass because found may have set it.
        errno = 0;
        const struct dirent* e = ::readdir(dir);
        if (e == nullptr) {
            error = errno;
            break;
        }
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        switch (e->d_type) {
            case DT_REG: found(name, EntryType::kFile); break;
            case DT_DIR: found(name, EntryType::kFolder); break;
            case DT_LNK: found(name, EntryType::kLink); break;
            // Some file systems do not fill in d_type; PathType can then settle the type.
            case DT_UNKNOWN: found(name, EntryType::kUnknown); break;
            default: found(name, EntryType::kOther); break;
        }
    }
    ::closedir(dir);
    gone = false;
    if (error != 0) reason = std::strerror(error);
    return error == 0;
}

// kLink can only come back when follow is false. With follow, a link to a missing target fails
// with ENOENT and sets gone.
EntryType PathType(const std::string& path, bool follow, std::string& reason, bool& gone) {
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        gone = errno == ENOENT;
        reason = std::strerror(errno);
        return EntryType::kUnknown;
    }
    gone = false;
    if (S_ISREG(st.st_mode)) return EntryType::kFile;
    if (S_ISDIR(st.st_mode)) return EntryType::kFolder;
    if (S_ISLNK(st.st_mode)) return EntryType::kLink;
    return EntryType::kOther;
}

// Device and inode together name a file, so two paths, hard links or symbolic links to it give
// equal ids.
bool IdentifyFile(const std::string& name, FileIdentity& id) {
    struct stat st {};
    if ((name == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(name.c_str(), &st)) != 0) return false;
    id.hasIndex = true;
    id.volume = static_cast<std::uint64_t>(st.st_dev);
    id.file = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

TargetType ExamineTarget(const std::string& name, std::string& replaced) {
    replaced = name;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return TargetType::kNone;
    if (S_ISDIR(st.st_mode)) return TargetType::kFolder;
    if (!S_ISREG(st.st_mode)) return TargetType::kOther;
    struct stat link {};
    // For a link, replaced becomes the path it resolves to, so that a rename lands on the linked
    // file and the link survives. If realpath fails, the given name stays.
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(name.c_str(), resolved) != nullptr) replaced = resolved;
    }
    return TargetType::kRegular;
}

// The temporary shares the target's folder because rename cannot cross file systems. For
// out/rows.json the name starts with out/.rows.json.
bool CreateTemporaryBeside(const std::string& target, std::string& temporary, OsHandle& handle, std::string& reason) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // The target's name, cut so that the temporary name stays within a name's 255 bytes.
    const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    struct stat st {};
    const bool keepMode = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    static unsigned counter = 0;
    int error = EEXIST;
    // Only a name already taken leads to another try; any other error ends the loop.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        char tag[40];
        // At most 27 characters (1 + 8 + 6 + 8 + 4), so with the leading dot and 200 bytes of base
        // the name has at most 228.
        std::snprintf(tag, sizeof tag, ".%x%llx%x.tmp", static_cast<unsigned>(::getpid()), now & 0xFFFFFFu, ++counter);
        temporary = folder + "." + base + tag;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // The umask has trimmed the mode given to open, so the old file's permission bits are
            // set explicitly.
            if (keepMode) (void)::fchmod(fd, st.st_mode & 07777);
            handle = fd;
            return true;
        }
        error = errno;
    }
    reason = std::strerror(error);
    return false;
}

// Without O_CREAT or O_TRUNC the name must exist already, and opening it discards nothing.
bool OpenForWriting(const std::string& name, OsHandle& handle, std::string& reason) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    handle = fd;
    return true;
}

OsHandle StandardOutputHandle() { return STDOUT_FILENO; }

// write may take only part of the bytes, so the rest is offered again. A return of 0 sets no errno
// and is reported as EIO.
bool WriteAll(OsHandle handle, std::string_view bytes, std::string& reason) {
    const int fd = static_cast<int>(handle);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool CloseOutput(OsHandle handle, bool sync, std::string& reason) {
    const int fd = static_cast<int>(handle);
    int error = sync && ::fsync(fd) != 0 ? errno : 0;
    // The close happens even after a failed fsync, but the first error is the one reported.
    // Standard output stays open.
    if (fd != STDOUT_FILENO && ::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) reason = std::strerror(error);
    return error == 0;
}

bool RenameOver(const std::string& from, const std::string& to, std::string& reason) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

void RemoveQuietly(const std::string& name) noexcept { (void)::unlink(name.c_str()); }

}  // namespace quorvane::dump
