// A small tmpfs for the tests of full and read-only disks (needs root).
#pragma once

#include "terminal_session.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zeb::test {

// A tmpfs on dir/fs for the life of the object; empty error when mounted.
struct mounted_tmpfs {
    mounted_tmpfs(const temp_dir& dir, const char* options) : path(dir.path("fs")) {
        ::mkdir(path.c_str(), 0755);
        if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options) != 0)
            error = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
    }
    ~mounted_tmpfs() {
        if (error.empty()) ::umount2(path.c_str(), MNT_DETACH);
    }
    mounted_tmpfs(const mounted_tmpfs&) = delete;
    mounted_tmpfs& operator=(const mounted_tmpfs&) = delete;
    // Make it read-only; false (and error set) when that fails.
    bool make_read_only() {
        if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
            return true;
        error = std::string("cannot remount read-only: ") + std::strerror(errno);
        return false;
    }
    std::string path;
    std::string error;
};

} // namespace zeb::test
