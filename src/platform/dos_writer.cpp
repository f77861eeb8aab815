// Writing DOS text files: LF written as CR LF, and a save that never
// destroys the old file.
#include "platform/dos_writer.h"

#include "platform/file_names.h"
#include "platform/fixed_text.h"
#include "platform/process.h"
#include "platform/write_all.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace zeb {

bool dos_writer::fail(int error_number) {
    if (errno_ == 0) errno_ = error_number;
    set_dos_error(errno_);
    return false;
}

namespace {

// Copy text into a fixed buffer; false when it does not fit.
bool copy_name(char* buffer, std::size_t size, const std::string& text) {
    if (text.size() >= size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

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
    if (const int why = dos_disk_name(path, name)) return fail(why);
    if (name.empty()) return fail(ENOENT);
    int error_number = 0;
    if (!follow_links(name, error_number)) return fail(error_number);
    if (!copy_name(path_, sizeof path_, name)) return fail(ENAMETOOLONG);

    exists_ = ::stat(path_, &old_) == 0;
    if (!exists_ && errno != ENOENT) return fail(errno);
    if (exists_) {
        if (int why = not_regular_reason(old_.st_mode)) return fail(why);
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
    else if ((elsewhere = dos_disk_name(fallback, other)) == 0 &&
             (elsewhere = make_backup(other, outside_working_directory())) == 0)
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
    return describe_dos_error(backup_error_);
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
    int refused = ::fstat(fd, &now) != 0 ? errno : not_regular_reason(now.st_mode);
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
    return describe_dos_error(errno_);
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
    if (dos_disk_name(name, path) != 0) return false;
    char value[4096];
    const ssize_t length = ::getxattr(path.c_str(), origin_attribute, value, sizeof value);
    if (length < 0) return false;
    origin.assign(value, static_cast<std::size_t>(length));
    return true;
}

} // namespace zeb
