// The names, identities and errors of DOS files: the part that the reader
// and the writer share.
#include "platform/dos_file.h"

#include "platform/encoding.h"
#include "platform/file_names.h"

#include <cerrno>
#include <cstring>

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

} // namespace

const char* describe_dos_error(int error_number) {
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

int dos_disk_name(const char* name, std::string& path) {
    if (name_to_disk(name, path)) return 0;
    const int why = cp932_to_locale(name, path) ? name_not_exact : name_not_convertible;
    last_error = why;
    return why;
}

void set_dos_error(int error_number) {
    last_error = error_number;
}

int not_regular_reason(mode_t mode) {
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

file_identity identity_at(const char* path) {
    struct stat info;
    return ::stat(path, &info) == 0 ? identity_of(info) : file_identity{};
}

file_identity dos_identity(const char* name) {
    std::string path;
    return dos_disk_name(name, path) == 0 ? identity_at(path.c_str()) : file_identity{};
}

bool dos_error_is_missing() {
    return last_error == ENOENT || last_error == ENOTDIR;
}

const char* dos_error() {
    return describe_dos_error(last_error);
}

} // namespace zeb
