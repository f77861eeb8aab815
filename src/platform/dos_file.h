// DOS files on Linux: what the reader (dos_reader.h) and the writer
// (dos_writer.h) share. Names are in the editor's form (CP932 with "\xNN"
// stand-ins, see file_names.h) and become the names on disk here; a file is
// known by its identity; the last failure is kept with its description.
#pragma once

#include <string>
#include <sys/stat.h>

namespace zeb {

// Which file a name held at one moment, and in what state: a file replaced
// or written by another program since then no longer has the same identity.
struct file_identity {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0;
    long long modified_ns = 0; // the modification time in nanoseconds
    bool operator==(const file_identity&) const = default;
    // The same file, whatever it holds now.
    bool same_file(const file_identity& other) const {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

// The identity of the file a name holds now (links followed); exists is
// false when it holds none or the name cannot be used.
file_identity dos_identity(const char* name);

// True when the last failure was that the file does not exist (or a
// directory on its way is no directory), rather than that it cannot be had.
bool dos_error_is_missing();

// The description of the last failure of a call on DOS files: the ones
// here, the reader's and the writer's.
const char* dos_error();

// What the reader and the writer build on.

// The name on disk, in the locale's charset, of a name in the editor's form.
// 0, or why there is none (kept as the last failure): the name has no form
// in the locale, or that form would name another file.
int dos_disk_name(const char* name, std::string& path);

// Keep error_number (an errno, or a reason of dos_disk_name's or
// not_regular_reason's) as the last failure, for dos_error().
void set_dos_error(int error_number);

// The description of error_number, as dos_error() gives the last one.
const char* describe_dos_error(int error_number);

// Why a file that exists is no file to read or write as text; 0 for a
// regular one.
int not_regular_reason(mode_t mode);

// The identity of the file that stat described, and of the file at a path
// on disk now (links followed; exists is false when there is none).
file_identity identity_of(const struct stat& info);
file_identity identity_at(const char* path);

} // namespace zeb
