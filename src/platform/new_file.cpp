// New files that must not replace anything: the emergency saves.
#include "platform/dos_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zeb {

namespace {

// A short write goes on from where it stopped: if 4 of 10 bytes are taken, the next call offers
// the other 6.
bool write_fully(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Returns 0 or an errno value; with O_EXCL an existing path gives EEXIST and is left untouched.
int dos_write_new(const char* path, const std::string& text) {
    int fd;
    do fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    std::string dos_text;
    dos_text.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // The text "a\nb" is written as the 4 bytes "a\r\nb".
        if (c == '\n') dos_text += '\r';
        dos_text += c;
    }
    bool written = write_fully(fd, dos_text.data(), dos_text.size()) &&
                   (::fsync(fd) == 0 || errno == EINVAL); // EINVAL: cannot be synced
    // Taken before close, which may change errno; EIO keeps a failure from being returned as 0.
    int error_number = written ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 && errno != EINTR && written) {
        written = false;
        error_number = errno;
    }
    // O_EXCL means this call created the file, so a partial one is removed.
    if (!written) ::unlink(path);
    return error_number;
}

} // namespace zeb
