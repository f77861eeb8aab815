// DOS text files over POSIX files: CR dropped and Ctrl-Z as the end on
// reading, LF written as CR LF, and a save that never destroys the old file.
#include "platform/dos_file.h"

#include "platform/encoding.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zeb {

namespace {

// Our own error code for a CP932 name that has no form in the locale.
constexpr int name_not_convertible = -1;

int last_error = 0;

const char* describe(int error_number) {
    if (error_number == name_not_convertible) return "file name cannot be converted";
    return std::strerror(error_number);
}

// The locale's form of a CP932 name; false (and last_error set) without one.
bool locale_name(const char* cp932, std::string& out) {
    if (cp932_to_locale(cp932, out) && out.find('\0') == std::string::npos) return true;
    last_error = name_not_convertible;
    return false;
}

// Copy text into a fixed buffer; false when it does not fit.
bool copy_name(char* buffer, std::size_t size, const std::string& text) {
    if (text.size() >= size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char ctrl_z = 0x1A;
constexpr unsigned char first_printable = 0x20; // bytes below it are controls

// The index of the first control byte (below 0x20: LF, CR, Ctrl-Z, TAB, NUL
// and the rest) in the given count of 16-byte blocks at bytes, or the
// blocks' size when there is none. One look finds every byte that ends a run
// of plain text, whatever the run then does.
inline std::size_t first_control(const unsigned char* bytes, std::size_t blocks) {
    const std::size_t size = blocks * 16;
#if defined(__SSE2__)
    const __m128i last_control = _mm_set1_epi8(first_printable - 1);
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t at = 0; at < size; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        // A control byte is one that 0x1F, taken from it, brings to zero.
        const __m128i controls = _mm_cmpeq_epi8(_mm_subs_epu8(block, last_control), zero);
        if (const int found = _mm_movemask_epi8(controls))
            return at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)));
    }
#else
    for (std::size_t at = 0; at < size; ++at)
        if (bytes[at] < first_printable) return at;
#endif
    return size;
}

// The first control byte in [from, to), or to when there is none. Whole
// blocks may look up to 15 bytes past to, but never at or past readable.
const unsigned char* find_control(const unsigned char* from, const unsigned char* to,
                                  const unsigned char* readable) {
    const std::size_t length = static_cast<std::size_t>(to - from);
    const std::size_t blocks =
        std::min((length + 15) / 16, static_cast<std::size_t>(readable - from) / 16);
    const std::size_t found = first_control(from, blocks);
    if (found < blocks * 16) return from + std::min(found, length);
    for (const unsigned char* at = from + blocks * 16; at < to; ++at)
        if (*at < first_printable) return at;
    return to;
}

} // namespace

bool dos_reader::open(const char* name) {
    close();
    std::string path;
    if (!locale_name(name, path)) return false;
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        last_error = errno;
        return false;
    }
    struct stat info;
    int error_number = fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (error_number != 0) {
        last_error = error_number;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

int dos_reader::next_byte() {
    if (pending_count_ > 0) return pending_[--pending_count_];
    for (;;) {
        if (at_end_ || fd_ < 0) return -1;
        if (start_ == end_) {
            ssize_t got;
            do got = ::read(fd_, buffer_, sizeof buffer_);
            while (got < 0 && errno == EINTR);
            if (got <= 0) {
                if (got < 0) {
                    read_error_ = true;
                    last_error = errno;
                }
                at_end_ = true;
                return -1;
            }
            start_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        unsigned char byte = buffer_[start_++];
        if (byte == carriage_return) continue;
        if (byte == ctrl_z) {
            at_end_ = true;
            return -1;
        }
        return byte;
    }
}

int dos_reader::get_line(char* out, int max) {
    int count = 0;
    while (count < max) {
        if (pending_count_ > 0 || start_ == end_ || at_end_) {
            int byte = get(); // a byte given back, a refill or the end
            if (byte < 0) break;
            out[count++] = static_cast<char>(byte);
            if (byte == '\n') break;
            continue;
        }
        // Plain bytes straight from the buffer, up to the next control byte.
        const unsigned char* bytes = buffer_ + start_;
        const unsigned char* data_end = buffer_ + end_;
        std::size_t room = std::min(end_ - start_, static_cast<std::size_t>(max - count));
        const unsigned char* stop = find_control(bytes, bytes + room, data_end);
        std::size_t plain = static_cast<std::size_t>(stop - bytes);
        std::memcpy(out + count, bytes, plain);
        count += static_cast<int>(plain);
        start_ += plain;
        if (plain == room) continue;
        // A control byte: Ctrl-Z ends the text, CR is dropped, LF ends the
        // line, any other is a byte of the line.
        const unsigned char byte = *stop;
        if (byte == ctrl_z) {
            at_end_ = true;
            break;
        }
        ++start_;
        if (byte == carriage_return) {
            // CR LF, the usual line end, is taken at once.
            if (start_ == end_ || buffer_[start_] != '\n') continue;
            ++start_;
            out[count++] = '\n';
            break;
        }
        out[count++] = static_cast<char>(byte);
        if (byte == '\n') break;
    }
    return count;
}

int dos_reader::take_plain_line(const char*& text, int max) {
    // Room for max bytes and a CR LF, and one more byte to be read, in whole
    // blocks; a line near the end of the buffer is left to get_line().
    const std::size_t blocks = (static_cast<std::size_t>(max) + 3 + 15) / 16;
    if (pending_count_ > 0 || at_end_ || end_ - start_ < blocks * 16) return -1;
    const unsigned char* bytes = buffer_ + start_;
    const std::size_t length = first_control(bytes, blocks);
    if (length > static_cast<std::size_t>(max)) return -1;
    std::size_t line_end = 1;
    if (bytes[length] == carriage_return && bytes[length + 1] == '\n')
        line_end = 2;
    else if (bytes[length] != '\n')
        return -1;
    start_ += length + line_end;
    text = reinterpret_cast<const char*>(bytes);
    return static_cast<int>(length);
}

void dos_reader::unget(int byte) {
    if (byte >= 0 && pending_count_ < 4) pending_[pending_count_++] = byte;
}

void dos_reader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    start_ = end_ = 0;
    pending_count_ = 0;
    at_end_ = false;
    read_error_ = false;
}

bool dos_writer::fail(int error_number) {
    if (errno_ == 0) errno_ = error_number;
    last_error = errno_;
    restore_old_text();
    return false;
}

// A write in place that failed puts the file's old bytes back at once, so
// that a full disk costs the new text only.
void dos_writer::restore_old_text() {
    if (!in_place_ || !regular_ || fd_ < 0) return;
    if (ftruncate(fd_, 0) == 0) {
        std::size_t done = 0;
        while (done < old_text_.size()) {
            ssize_t n = ::pwrite(fd_, old_text_.data() + done, old_text_.size() - done,
                                 static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        fsync(fd_);
    }
    ::close(fd_);
    fd_ = -1;
}

// Where a temporary file cannot be made beside the old one, the old one is
// emptied and written over; every write is still checked, and the old bytes
// are kept in memory to be put back if one fails.
bool dos_writer::open_in_place() {
    old_text_.clear();
    if (regular_) {
        int old_fd = ::open(path_, O_RDONLY | O_CLOEXEC);
        if (old_fd >= 0) {
            char chunk[8192];
            ssize_t n;
            while ((n = ::read(old_fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
                if (n > 0) old_text_.append(chunk, static_cast<std::size_t>(n));
            int error_number = errno;
            ::close(old_fd);
            if (n < 0) return fail(error_number); // what cannot be read cannot be put back
        }
    }
    int fd;
    do fd = ::open(path_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(errno);
    fd_ = fd;
    in_place_ = true;
    return true;
}

bool dos_writer::open(const char* path) {
    abandon();
    *path_ = '\0';
    *temp_path_ = '\0';
    errno_ = 0;
    in_place_ = false;
    regular_ = true;
    flushed_ = false;
    written_ = 0;
    out_used_ = 0;

    std::string name;
    if (!locale_name(path, name)) return fail(name_not_convertible);
    if (name.empty()) return fail(ENOENT);
    if (!copy_name(path_, sizeof path_, name)) return fail(ENAMETOOLONG);

    struct stat old;
    bool exists = ::stat(path_, &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return fail(EISDIR);
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or a FIFO is written as such; it is never replaced.
        regular_ = false;
        return open_in_place();
    }

    std::string::size_type slash = name.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char temp[64];
        std::snprintf(temp, sizeof temp, ".zeb-%ld-%d.tmp", static_cast<long>(getpid()), attempt);
        if (!copy_name(temp_path_, sizeof temp_path_, directory + temp)) return fail(ENAMETOOLONG);
        int fd = ::open(temp_path_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        exists ? (old.st_mode & 07777) : 0666);
        if (fd >= 0) {
            fd_ = fd;
            if (exists) {
                // The new file belongs to the old one's owner where we may
                // say so, and has its permissions whatever our umask is.
                [[maybe_unused]] int owned = fchown(fd, old.st_uid, old.st_gid);
                if (fchmod(fd, old.st_mode & 07777) != 0) {
                    int error_number = errno;
                    abandon();
                    return fail(error_number);
                }
            }
            return true;
        }
        int error_number = errno;
        *temp_path_ = '\0';
        if (error_number == EEXIST || error_number == EINTR) continue;
        if (error_number == EACCES || error_number == EPERM) return open_in_place();
        return fail(error_number);
    }
    return fail(EEXIST);
}

// Write bytes to the file, however many calls it takes.
bool dos_writer::send(const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t sent = ::write(fd_, bytes, count);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return fail(sent < 0 ? errno : EIO);
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
        written_ += sent;
    }
    return true;
}

bool dos_writer::write(const char* text, std::size_t count) {
    if (fd_ < 0 || errno_ != 0) return fail(errno_ ? errno_ : EBADF);
    flushed_ = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (out_used_ + 2 > sizeof out_) {
            if (!send(out_, out_used_)) return false;
            out_used_ = 0;
        }
        if (text[i] == '\n') out_[out_used_++] = '\r';
        out_[out_used_++] = text[i];
    }
    return true;
}

bool dos_writer::flush() {
    if (fd_ < 0 || errno_ != 0) return fail(errno_ ? errno_ : EBADF);
    if (!send(out_, out_used_)) return false;
    out_used_ = 0;
    if (fsync(fd_) != 0 && (regular_ || (errno != EINVAL && errno != EROFS))) return fail(errno);
    if (regular_) {
        struct stat info;
        if (fstat(fd_, &info) != 0) return fail(errno);
        if (info.st_size != written_) return fail(EIO);
    }
    flushed_ = true;
    return true;
}

bool dos_writer::commit() {
    if (!flushed_ && !flush()) {
        abandon();
        return false;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        int error_number = errno;
        abandon();
        return fail(error_number);
    }
    if (in_place_) return true;
    // Nobody's write-protected file is replaced by one that is writable.
    if (access(path_, F_OK) == 0 && access(path_, W_OK) != 0) {
        abandon();
        return fail(EACCES);
    }
    if (::rename(temp_path_, path_) != 0) {
        int error_number = errno;
        abandon();
        return fail(error_number);
    }
    *temp_path_ = '\0';
    // Make the new name itself last through a crash; a failure here loses
    // nothing that is not already safe in the file.
    std::string directory = path_;
    std::string::size_type slash = directory.rfind('/');
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : directory.substr(0, slash);
    int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}

void dos_writer::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (*temp_path_) ::unlink(temp_path_);
    *temp_path_ = '\0';
    out_used_ = 0;
    flushed_ = false;
}

const char* dos_writer::error() const {
    return describe(errno_);
}

int dos_rename(const char* from, const char* to) {
    std::string old_name, new_name;
    if (!locale_name(from, old_name) || !locale_name(to, new_name)) return -1;
    if (renameat2(AT_FDCWD, old_name.c_str(), AT_FDCWD, new_name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) {
        last_error = errno;
        return -1;
    }
    // No RENAME_NOREPLACE here: a new hard link refuses an existing name too.
    if (::link(old_name.c_str(), new_name.c_str()) != 0) {
        last_error = errno;
        return -1;
    }
    if (::unlink(old_name.c_str()) != 0) {
        last_error = errno;
        ::unlink(new_name.c_str());
        return -1;
    }
    return 0;
}

bool dos_exists(const char* name) {
    std::string path;
    if (!locale_name(name, path)) return false;
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0) return true;
    last_error = errno;
    return false;
}

int dos_remove(const char* name) {
    std::string path;
    if (!locale_name(name, path)) return -1;
    if (::unlink(path.c_str()) == 0) return 0;
    last_error = errno;
    return -1;
}

const char* dos_error() {
    return describe(last_error);
}

} // namespace zeb
