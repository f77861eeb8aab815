// DOS text files over POSIX files: CR dropped and Ctrl-Z as the end on
// reading, LF written as CR LF, and a save that never destroys the old file.
#include "platform/dos_file.h"

#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/fixed_text.h"
#include "platform/process.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zeb {

namespace {

// Our own error codes: a CP932 name that has no form in the locale, one
// whose form would name another file, and the kinds of file that are no
// text file.
constexpr int name_not_convertible = -1;
constexpr int name_not_exact = -2;
constexpr int not_regular_fifo = -3;
constexpr int not_regular_socket = -4;
constexpr int not_regular_device = -5;
constexpr int not_regular_other = -6;

int last_error = 0;

const char* describe(int error_number) {
    switch (error_number) {
    case name_not_convertible:
        return "file name cannot be converted";
    case name_not_exact:
        return "file name does not convert back to itself; it would name another file";
    case not_regular_fifo:
        return "Is a FIFO (named pipe), not a regular file";
    case not_regular_socket:
        return "Is a socket, not a regular file";
    case not_regular_device:
        return "Is a device, not a regular file";
    case not_regular_other:
        return "Is not a regular file";
    default:
        return std::strerror(error_number);
    }
}

// The locale's form of a CP932 name; false (and last_error set) without one,
// or when that form does not convert back to the same name.
bool locale_name(const char* cp932, std::string& out) {
    if (name_to_disk(cp932, out)) return true;
    last_error = cp932_to_locale(cp932, out) ? name_not_exact : name_not_convertible;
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

// Why a file that exists is no file to read or write as text; 0 for a
// regular one.
int not_regular(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    if (S_ISDIR(mode)) return EISDIR;
    if (S_ISFIFO(mode)) return not_regular_fifo;
    if (S_ISSOCK(mode)) return not_regular_socket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return not_regular_device;
    return not_regular_other;
}

file_identity identity_of(const struct stat& info) {
    file_identity id;
    id.exists = true;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.size = info.st_size;
    id.modified_ns =
        static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return id;
}

// The identity of the file at a path in the locale's form (links followed).
file_identity identity_at(const char* path) {
    struct stat info;
    return ::stat(path, &info) == 0 ? identity_of(info) : file_identity{};
}

} // namespace

bool dos_reader::open(const char* name, raw_text_watcher* watcher) {
    close();
    std::string path;
    if (!locale_name(name, path)) return false;
    // Without blocking: a FIFO would wait here for a writer, out of reach of
    // every key and of the signals that end the editor.
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    struct stat info;
    if (fd < 0) {
        // A socket cannot be opened at all (ENXIO): say what it is instead.
        last_error = errno;
        if (::stat(path.c_str(), &info) == 0 && not_regular(info.st_mode) != 0)
            last_error = not_regular(info.st_mode);
        return false;
    }
    int error_number = fstat(fd, &info) != 0 ? errno : not_regular(info.st_mode);
    if (error_number == 0 && fcntl(fd, F_SETFL, 0) != 0) error_number = errno;
    if (error_number != 0) {
        last_error = error_number;
        ::close(fd);
        return false;
    }
    identity_ = identity_of(info);
    offset_ = 0;
    fd_ = fd;
    watcher_ = watcher;
    return true;
}

void dos_reader::show_raw(std::size_t to) {
    if (watcher_ && to > shown_) watcher_->take_raw(buffer_ + shown_, to - shown_);
    shown_ = to;
}

void dos_reader::met_ctrl_z(std::size_t at) {
    ctrl_z_at_ = offset_ + static_cast<long long>(at);
    at_end_ = true;
    show_raw(at);
    watcher_ = nullptr; // the text ends here
}

void dos_reader::finish_watching() {
    show_raw(start_);
    watcher_ = nullptr;
}

bool dos_reader::refill() {
    show_raw(end_); // every byte of the buffer has been passed
    ssize_t got;
    do got = ::read(fd_, buffer_, sizeof buffer_);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0) {
            read_error_ = true;
            last_error = errno;
        }
        return false;
    }
    offset_ += static_cast<long long>(end_);
    start_ = shown_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
}

long long dos_reader::bytes_after_ctrl_z() {
    if (ctrl_z_at_ < 0 || !at_end_ || fd_ < 0) return 0;
    std::size_t at = static_cast<std::size_t>(ctrl_z_at_ + 1 - offset_);
    for (;;) {
        for (; at < end_; ++at)
            if (buffer_[at] != ctrl_z && buffer_[at] != 0)
                return std::max(identity_.size - ctrl_z_at_ - 1, 1LL);
        if (!refill()) return 0;
        at = 0;
    }
}

int dos_reader::next_byte() {
    if (pending_count_ > 0) return pending_[--pending_count_];
    for (;;) {
        if (at_end_ || fd_ < 0) return -1;
        if (start_ == end_ && !refill()) {
            at_end_ = true;
            return -1;
        }
        unsigned char byte = buffer_[start_++];
        if (byte == carriage_return) continue;
        if (byte == ctrl_z) {
            met_ctrl_z(start_ - 1);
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
            met_ctrl_z(start_);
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
    watcher_ = nullptr;
    ctrl_z_at_ = -1;
    start_ = end_ = shown_ = 0;
    offset_ = 0;
    pending_count_ = 0;
    at_end_ = false;
    read_error_ = false;
}

bool dos_writer::fail(int error_number) {
    if (errno_ == 0) errno_ = error_number;
    last_error = errno_;
    return false;
}

namespace {

// The directory part of a path, with its slash ("" for a bare name).
std::string directory_of(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a name stands for once every symbolic link on its end is followed:
// a save writes the link's target and leaves the link. A link to no file
// yet names the file it would create. False (error_number set) for a loop.
bool follow_links(std::string& path, int& error_number) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char target[4096];
        ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0) {
            error_number = errno;
            return false;
        }
        target[length] = '\0';
        path = target[0] == '/' ? std::string(target) : directory_of(path) + target;
    }
    error_number = ELOOP;
    return false;
}

// The process's umask, which only changing it can tell.
mode_t current_umask() {
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Give the new file every extended attribute of the old one (ACLs are kept
// as such attributes). False when one cannot be had or set.
bool copy_attributes(const char* from, int to_fd) {
    ssize_t size = ::listxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    if (size == 0) return true;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::listxattr(from, names.data(), names.size());
    if (size < 0) return false;
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        ssize_t length = ::getxattr(from, name, nullptr, 0);
        if (length < 0) return false;
        std::string value(static_cast<std::size_t>(length), '\0');
        length = ::getxattr(from, name, value.data(), value.size());
        if (length < 0) return false;
        if (::fsetxattr(to_fd, name, value.data(), static_cast<std::size_t>(length), 0) != 0)
            return false;
    }
    return true;
}

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Remove the name only while it still is the file made (made): a file that
// another program put there meanwhile is not ours to remove.
void unlink_if_same(const char* path, const struct stat& made) {
    struct stat now;
    if (::lstat(path, &now) == 0 && same_inode(now, made)) ::unlink(path);
}

// A new file of mode 0600 at path, created exclusively (never replacing a
// name or following a link): its descriptor, or -1 with errno set.
int create_private(const char* path) {
    int fd;
    do fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A new temporary file of mode 0600 beside name, "NAME.zeb-Ab3xQ9.tmp" (or
// "zeb-Ab3xQ9.tmp" in its directory where that name is too long): the six
// characters are chosen at random and the file is created exclusively, so no
// name planted in advance can catch the text, and one left by a save that
// was killed is recognised. Its descriptor, or -1 with errno set.
int create_temporary(const std::string& name, std::string& made) {
    const int suffix = 4; // ".tmp"
    for (const std::string& templ :
         {name + ".zeb-XXXXXX.tmp", directory_of(name) + "zeb-XXXXXX.tmp"}) {
        std::string path = templ;
        int fd = ::mkostemps(path.data(), suffix, O_CLOEXEC);
        if (fd >= 0) {
            made = path;
            return fd;
        }
        if (errno != ENAMETOOLONG) return -1;
    }
    return -1;
}

// Make the name in directory last through a crash; a failure here loses
// nothing that is not already safe in the file.
void sync_directory(const std::string& directory) {
    int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Write bytes to fd, give it mode through the descriptor, and flush it to
// disk. 0 or the errno.
int fill_and_sync(int fd, const std::string& bytes, mode_t mode) {
    if (!write_all(fd, bytes.data(), bytes.size()) || ::fchmod(fd, mode) != 0 ||
        (::fsync(fd) != 0 && errno != EINVAL))
        return errno;
    return 0;
}

// Give a name to a file that has none yet in that form: never replacing an
// existing name (EEXIST). 0 or the errno.
int rename_no_replace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // No RENAME_NOREPLACE here: a new hard link refuses an existing name too.
    if (::link(from, to) != 0) return errno;
    if (::unlink(from) == 0) return 0;
    const int error_number = errno;
    ::unlink(to);
    return error_number;
}

} // namespace

// The old file's bytes, read through one descriptor that is checked to be
// the file open() found: for a copy backup and to be put back if a write in
// place fails. copied_ is what the name held when the reading ended.
bool dos_writer::read_old_text() {
    old_text_.clear();
    old_text_read_ = false;
    int old_fd;
    do old_fd = ::open(path_, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    while (old_fd < 0 && errno == EINTR);
    if (old_fd < 0) return fail(errno);
    char chunk[65536];
    ssize_t n;
    while ((n = ::read(old_fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) old_text_.append(chunk, static_cast<std::size_t>(n));
    int error_number = n < 0 ? errno : 0; // what cannot be read cannot be put back
    struct stat info;
    if (error_number == 0 && ::fstat(old_fd, &info) != 0) error_number = errno;
    if (error_number == 0 && !same_inode(info, old_)) error_number = ESTALE;
    ::close(old_fd);
    if (error_number != 0) return fail(error_number);
    copied_ = identity_of(info);
    old_text_read_ = true;
    return true;
}

namespace {
// The writer whose temporary file exists now. A save that waits for a reply
// (its question, its error message) can be cut off by a hang-up or an ending
// signal; the process-end step removes the temporary file then.
dos_writer* writer_with_temporary = nullptr;
void remove_left_temporary() {
    if (writer_with_temporary) writer_with_temporary->abandon();
}
} // namespace

// The temporary file beside the target that takes its name at commit.
bool dos_writer::make_temporary() {
    std::string made;
    int fd = create_temporary(path_, made);
    if (fd < 0) return fail(errno);
    if (!copy_name(temp_path_, sizeof temp_path_, made)) {
        ::close(fd);
        ::unlink(made.c_str());
        return fail(ENAMETOOLONG);
    }
    fd_ = fd;
    ::fstat(fd_, &temp_);
    writer_with_temporary = this;
    at_process_end(remove_left_temporary);
    return true;
}

// Give the temporary file the old file's owner, group, attributes and
// permissions. False when one of them cannot be had: the new file would
// then not be the old one, so it is written in place instead.
bool dos_writer::take_old_properties() {
    struct stat mine;
    if (::fstat(fd_, &mine) != 0) return false;
    if ((mine.st_uid != old_.st_uid || mine.st_gid != old_.st_gid) &&
        ::fchown(fd_, old_.st_uid, old_.st_gid) != 0)
        return false;
    if (!copy_attributes(path_, fd_)) return false;
    if (::fchmod(fd_, old_.st_mode & 07777) != 0) return false;
    return ::fstat(fd_, &mine) == 0 && (mine.st_mode & 07777) == (old_.st_mode & 07777);
}

bool dos_writer::open(const char* path) {
    abandon();
    *path_ = '\0';
    *temp_path_ = '\0';
    errno_ = 0;
    in_place_ = false;
    exists_ = false;
    flushed_ = false;
    risk_accepted_ = false;
    damaged_ = false;
    written_ = 0;
    out_used_ = 0;
    new_text_.clear();
    old_text_.clear();
    old_text_read_ = false;
    backup_path_.clear();
    backup_copied_ = false;
    backup_error_ = 0;
    kept_ = {};

    std::string name;
    if (!locale_name(path, name)) return fail(last_error);
    if (name.empty()) return fail(ENOENT);
    int error_number = 0;
    if (!follow_links(name, error_number)) return fail(error_number);
    if (!copy_name(path_, sizeof path_, name)) return fail(ENAMETOOLONG);

    exists_ = ::stat(path_, &old_) == 0;
    if (!exists_ && errno != ENOENT) return fail(errno);
    if (exists_) {
        if (int why = not_regular(old_.st_mode)) return fail(why);
        // The right to write is checked before anything is made or moved:
        // a file the user may not write is never replaced.
        if (::faccessat(AT_FDCWD, path_, W_OK, AT_EACCESS) != 0) return fail(errno);
        // Another name of the same file keeps seeing it only when it is
        // written where it is.
        if (old_.st_nlink > 1) return in_place_ = true;
    }

    if (!make_temporary()) {
        error_number = errno_;
        errno_ = 0;
        // A directory that takes no new file: the old file is written where
        // it is; a new one cannot be made there at all.
        if (exists_ && (error_number == EACCES || error_number == EPERM)) return in_place_ = true;
        return fail(error_number);
    }
    if (exists_) {
        if (!take_old_properties()) {
            abandon();
            return in_place_ = true;
        }
    } else if (::fchmod(fd_, 0666 & ~current_umask()) != 0) {
        error_number = errno;
        abandon();
        return fail(error_number);
    }
    return true;
}

// Write bytes to the temporary file, or keep them for a write in place.
bool dos_writer::send(const char* bytes, std::size_t count) {
    if (in_place_) {
        new_text_.append(bytes, count);
        return true;
    }
    if (!write_all(fd_, bytes, count)) return fail(errno);
    written_ += static_cast<long long>(count);
    return true;
}

bool dos_writer::write(const char* text, std::size_t count) {
    if ((fd_ < 0 && !in_place_) || errno_ != 0) return fail(errno_ ? errno_ : EBADF);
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
    if ((fd_ < 0 && !in_place_) || errno_ != 0) return fail(errno_ ? errno_ : EBADF);
    if (!send(out_, out_used_)) return false;
    out_used_ = 0;
    if (!in_place_) {
        if (fsync(fd_) != 0) return fail(errno);
        struct stat info;
        if (fstat(fd_, &info) != 0) return fail(errno);
        if (info.st_size != written_) return fail(EIO);
    }
    flushed_ = true;
    return true;
}

// True when path lies in another directory than the working one.
bool dos_writer::outside_working_directory() const {
    std::string directory = directory_of(path_);
    struct stat there, here;
    if (::stat(directory.empty() ? "." : directory.c_str(), &there) != 0 || ::stat(".", &here) != 0)
        return true;
    return there.st_dev != here.st_dev || there.st_ino != here.st_ino;
}

// A complete copy of the old file under name, or nothing there: the bytes
// go to a new temporary file beside name that is 0600 from its creation,
// gets its owner, group and mode through its descriptor, is synced, and
// only then takes the name, which it never replaces. A private copy stays
// 0600; any other has the old file's mode, where the old file's group (and
// attributes) cannot be given, without the rights of the group (or of all
// but the owner), so it shows the text to nobody the old file did not.
// 0 or the errno (EEXIST: the name is taken).
int dos_writer::make_copy(const std::string& name, bool private_copy) {
    if (!read_old_text()) {
        const int error_number = errno_;
        errno_ = 0;
        return error_number;
    }
    std::string temporary;
    int fd = create_temporary(name, temporary);
    if (fd < 0) return errno;
    struct stat made = {};
    ::fstat(fd, &made);
    mode_t mode = 0600;
    if (!private_copy) {
        mode = old_.st_mode & 0777;
        if (made.st_uid != old_.st_uid || made.st_gid != old_.st_gid) {
            if (::fchown(fd, old_.st_uid, old_.st_gid) != 0 &&
                ::fchown(fd, static_cast<uid_t>(-1), old_.st_gid) != 0)
                mode &= 0707;
        }
        if (!copy_attributes(path_, fd)) mode &= 0700;
    }
    int error_number = fill_and_sync(fd, old_text_, mode);
    if (::close(fd) != 0 && errno != EINTR && error_number == 0) error_number = errno;
    if (error_number == 0) error_number = rename_no_replace(temporary.c_str(), name.c_str());
    if (error_number != 0) {
        unlink_if_same(temporary.c_str(), made);
        return error_number;
    }
    sync_directory(directory_of(name));
    backup_made_ = made;
    return 0;
}

// One backup under name: a second hard link to the old file, which the new
// one then replaces; a complete copy when the file is written in place, when
// the backup must be private (a link would show the old mode), or where the
// file system has no hard links. Never replaces a name. 0 or the errno.
int dos_writer::make_backup(const std::string& name, bool private_copy) {
    if (!in_place_ && !private_copy) {
        if (::link(path_, name.c_str()) == 0) {
            backup_path_ = name;
            backup_made_ = old_;
            return 0;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
    }
    if (const int error_number = make_copy(name, private_copy)) return error_number;
    backup_path_ = name;
    backup_copied_ = true;
    kept_ = copied_;
    return 0;
}

int dos_writer::keep_backup(const char* fallback) {
    drop_backup();
    backup_error_ = 0;
    if (!exists_) return 0;
    int which = 0;
    const int beside = make_backup(std::string(path_) + ".bak", false);
    std::string other;
    int elsewhere = EEXIST;
    if (beside == 0)
        which = 1;
    else if (!locale_name(fallback, other))
        elsewhere = last_error;
    else if ((elsewhere = make_backup(other, outside_working_directory())) == 0)
        which = 2;
    if (which == 0) {
        // Both names taken says the most; otherwise the first real reason.
        backup_error_ = beside != EEXIST ? beside : elsewhere;
        if (in_place_ && !old_text_read_) read_old_text(); // to be put back if need be
        errno_ = 0;
    }
    if (!backup_copied_) kept_ = identity_at(path_);
    return which;
}

bool dos_writer::backup_missing() const {
    return exists_ && backup_path_.empty();
}

const char* dos_writer::backup_failure() const {
    if (backup_error_ == EEXIST) return "both backup names are taken";
    return describe(backup_error_);
}

bool dos_writer::backup_is_current() const {
    const file_identity now = identity_at(path_);
    if (!backup_path_.empty() && !backup_copied_) return now.same_file(old_identity());
    return now == kept_;
}

std::string dos_writer::backup_name() const {
    return name_from_disk(backup_path_);
}

// The backup made for this save is taken away again (the old file is still
// at its name).
void dos_writer::drop_backup() {
    if (!backup_path_.empty()) unlink_if_same(backup_path_.c_str(), backup_made_);
    backup_path_.clear();
    backup_copied_ = false;
}

// The new text goes into the old file itself, only where a complete copy of
// the old text is on disk or the user has accepted the risk. Every write is
// checked; on a failure the old bytes are put back at once, so that a full
// disk costs the new text only; where even that fails, the file is damaged.
bool dos_writer::commit_in_place() {
    if (!backup_copied_ && !risk_accepted_) return fail(ECANCELED);
    int fd;
    do fd = ::open(path_, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(errno);
    // The file written is still the one that was checked at open.
    struct stat now;
    int refused = ::fstat(fd, &now) != 0 ? errno : not_regular(now.st_mode);
    if (refused == 0 && !same_inode(now, old_)) refused = ESTALE;
    if (refused != 0) {
        ::close(fd);
        return fail(refused);
    }
    bool written = ::ftruncate(fd, 0) == 0 && write_all(fd, new_text_.data(), new_text_.size()) &&
                   ::fsync(fd) == 0;
    if (written && ::fstat(fd, &now) == 0 && now.st_size != static_cast<off_t>(new_text_.size()))
        errno = EIO, written = false;
    if (written && (::close(fd) == 0 || errno == EINTR)) return true;
    int error_number = errno;
    if (written) { // the close failed: the descriptor is gone, the file is not
        do fd = ::open(path_, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 && (::fstat(fd, &now) != 0 || !same_inode(now, old_))) {
            ::close(fd);
            fd = -1;
        }
    }
    bool restored = false;
    if (fd >= 0 && old_text_read_ && ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 &&
        write_all(fd, old_text_.data(), old_text_.size()))
        restored = ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    damaged_ = !restored;
    if (restored && backup_copied_) drop_backup();
    return fail(error_number ? error_number : EIO);
}

bool dos_writer::commit() {
    if (!flushed_ && !flush()) {
        abandon();
        drop_backup();
        return false;
    }
    if (in_place_) return commit_in_place();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        int error_number = errno;
        abandon();
        drop_backup();
        return fail(error_number);
    }
    // The backup is another name of the old file (or a complete copy of
    // it), so the name holds the old text or the new one at every moment.
    if (::rename(temp_path_, path_) != 0) {
        int error_number = errno;
        abandon();
        drop_backup();
        return fail(error_number);
    }
    *temp_path_ = '\0';
    if (writer_with_temporary == this) writer_with_temporary = nullptr;
    sync_directory(directory_of(path_));
    return true;
}

void dos_writer::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (*temp_path_) unlink_if_same(temp_path_, temp_);
    *temp_path_ = '\0';
    if (writer_with_temporary == this) writer_with_temporary = nullptr;
    out_used_ = 0;
    flushed_ = false;
}

file_identity dos_writer::old_identity() const {
    return exists_ ? identity_of(old_) : file_identity{};
}

const char* dos_writer::error() const {
    return describe(errno_);
}

bool write_all(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t sent = ::write(fd, bytes, count);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            if (sent == 0) errno = EIO;
            return false;
        }
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

int dos_rename(const char* from, const char* to) {
    std::string old_name, new_name;
    if (!locale_name(from, old_name) || !locale_name(to, new_name)) return -1;
    if (const int error_number = rename_no_replace(old_name.c_str(), new_name.c_str())) {
        last_error = error_number;
        return -1;
    }
    return 0;
}

file_identity dos_identity(const char* name) {
    std::string path;
    return locale_name(name, path) ? identity_at(path.c_str()) : file_identity{};
}

bool dos_error_is_missing() {
    return last_error == ENOENT || last_error == ENOTDIR;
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

namespace {

constexpr char origin_attribute[] = "user.zeb.file";

// Every piece of the text to fd, each LF as CR LF. False, errno set, on a
// failed write.
bool write_pieces(int fd, text_pieces next, void* state) {
    char out[8192];
    std::size_t used = 0;
    const char* bytes;
    while (const std::size_t count = next(bytes, state)) {
        for (std::size_t i = 0; i < count; ++i) {
            if (used + 2 > sizeof out) {
                if (!write_all(fd, out, used)) return false;
                used = 0;
            }
            if (bytes[i] == '\n') out[used++] = '\r';
            out[used++] = bytes[i];
        }
    }
    return write_all(fd, out, used);
}

// Make the name of path last through a crash, with no memory allocated.
void sync_directory_of(const char* path) {
    char directory[4096];
    fixed_text(directory, sizeof directory).add(path);
    char* slash = std::strrchr(directory, '/');
    if (slash) slash[1] = '\0';
    const int fd = ::open(slash ? directory : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The temporary file of an emergency save beside base: its descriptor, with
// its name in temporary, or -1 with errno set.
int create_emergency_temporary(const char* base, char* temporary, std::size_t size) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        fixed_text name(temporary, size);
        name.add(base).add(".save.zeb-").add_number(static_cast<unsigned long>(::getpid()));
        if (attempt > 0) name.add("-").add_number(attempt);
        if (!name.add(".tmp").fits()) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd = create_private(temporary);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Give the complete file at temporary the first free name of base.save,
// base.save.1 ...: 0, or EEXIST when every name is taken, or the errno.
int take_emergency_name(const char* temporary, const char* base, int tries, char* saved,
                        std::size_t saved_size) {
    for (int i = 0; i < tries; ++i) {
        fixed_text name(saved, saved_size);
        name.add(base).add(".save");
        if (i > 0) name.add(".").add_number(static_cast<unsigned long>(i));
        if (!name.fits()) return ENAMETOOLONG;
        const int error_number = rename_no_replace(temporary, saved);
        if (error_number != EEXIST) return error_number;
    }
    return EEXIST;
}

} // namespace

int dos_save_emergency(const char* base, int tries, const char* origin, text_pieces next,
                       void* state, char* saved, std::size_t saved_size) {
    char temporary[4096];
    const int fd = create_emergency_temporary(base, temporary, sizeof temporary);
    if (fd < 0) return errno;
    struct stat made = {};
    ::fstat(fd, &made);
    int error_number = 0;
    if (!write_pieces(fd, next, state) || (::fsync(fd) != 0 && errno != EINVAL))
        error_number = errno;
    if (error_number == 0 && origin) // where the file system keeps no note, it goes without
        ::fsetxattr(fd, origin_attribute, origin, std::strlen(origin), 0);
    if (::close(fd) != 0 && errno != EINTR && error_number == 0) error_number = errno;
    if (error_number == 0)
        error_number = take_emergency_name(temporary, base, tries, saved, saved_size);
    if (error_number != 0) {
        unlink_if_same(temporary, made);
        return error_number;
    }
    sync_directory_of(saved);
    return 0;
}

bool dos_emergency_origin(const char* name, std::string& origin) {
    std::string path;
    if (!locale_name(name, path)) return false;
    char value[4096];
    const ssize_t length = ::getxattr(path.c_str(), origin_attribute, value, sizeof value);
    if (length < 0) return false;
    origin.assign(value, static_cast<std::size_t>(length));
    return true;
}

} // namespace zeb
