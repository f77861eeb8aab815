// Loaded into the editor under test with LD_PRELOAD, and built only with the
// tests: it holds the program at a chosen system call, so that a test can
// act at exactly the moment a race would need, every time.
//
//   ZEB_HOLD_DIR     a directory with two FIFOs, "held" and "go"
//   ZEB_HOLD_BEFORE  calls held before they run, by name ("rename,ftruncate")
//   ZEB_HOLD_AFTER   calls held once they have run
//   ZEB_SLOW_WRITES  microseconds each write to a regular file waits; such a
//                    write then takes at most 64 KiB, as a slow disk would
//   ZEB_NO_LARGE_MEMORY  bytes from which a request for memory (malloc,
//                    calloc, an anonymous mmap) fails with ENOMEM, as when
//                    the memory has run out
//
// A held call writes its name and a line end into "held", then waits for one
// byte from "go". Calls held: rename, renameat2, ftruncate, and read when
// it reads a terminal (the key wait's read; no other). Without
// ZEB_HOLD_DIR nothing is held. Without ZEB_NO_LARGE_MEMORY all memory
// asked for is given, as it would be.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

ssize_t (*real_write)(int, const void*, size_t);
ssize_t (*real_read)(int, void*, size_t);

void find_read() {
    if (!real_read)
        real_read = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
}

void find_write() {
    if (!real_write)
        real_write =
            reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
}

// True when the comma-separated list in the variable names call.
bool listed(const char* variable, const char* call) {
    const char* list = getenv(variable);
    if (!list || !getenv("ZEB_HOLD_DIR")) return false;
    const std::size_t length = std::strlen(call);
    for (const char* at = list; (at = std::strstr(at, call)) != nullptr; at += length)
        if ((at == list || at[-1] == ',') && (at[length] == '\0' || at[length] == ',')) return true;
    return false;
}

void hold(const char* call) {
    const char* dir = getenv("ZEB_HOLD_DIR");
    char path[4096];
    const int saved_errno = errno;
    find_write();
    snprintf(path, sizeof path, "%s/held", dir);
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        char line[64];
        const int n = snprintf(line, sizeof line, "%s\n", call);
        real_write(fd, line, static_cast<std::size_t>(n));
        close(fd);
    }
    snprintf(path, sizeof path, "%s/go", dir);
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char byte;
        find_read();
        while (real_read(fd, &byte, 1) < 0 && errno == EINTR) {
        }
        close(fd);
    }
    errno = saved_errno;
}

} // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
    static int (*real)(const char*, const char*);
    if (!real)
        real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    if (listed("ZEB_HOLD_BEFORE", "rename")) hold("rename");
    const int result = real(from, to);
    if (listed("ZEB_HOLD_AFTER", "rename")) hold("rename");
    return result;
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) noexcept {
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (!real)
        real = reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned int)>(
            dlsym(RTLD_NEXT, "renameat2"));
    if (listed("ZEB_HOLD_BEFORE", "renameat2")) hold("renameat2");
    const int result = real(from_dir, from, to_dir, to, flags);
    if (listed("ZEB_HOLD_AFTER", "renameat2")) hold("renameat2");
    return result;
}

// True when a request for fresh memory of length bytes is to fail.
bool too_large(std::size_t length) {
    const char* limit = getenv("ZEB_NO_LARGE_MEMORY");
    return limit && length >= std::strtoull(limit, nullptr, 10);
}

extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd,
                      off_t offset) noexcept {
    static void* (*real)(void*, std::size_t, int, int, int, off_t);
    if (!real)
        real = reinterpret_cast<void* (*)(void*, std::size_t, int, int, int, off_t)>(
            dlsym(RTLD_NEXT, "mmap"));
    if ((flags & MAP_ANONYMOUS) && too_large(length)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return real(address, length, protection, flags, fd, offset);
}

// The C library's own allocator behind malloc and calloc, which its own
// large blocks take from mmap without passing through the one above.
extern "C" void* __libc_malloc(std::size_t bytes);
extern "C" void* __libc_calloc(std::size_t count, std::size_t bytes);

extern "C" void* malloc(std::size_t bytes) noexcept {
    if (too_large(bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(bytes);
}

extern "C" void* calloc(std::size_t count, std::size_t bytes) noexcept {
    if (bytes != 0 && too_large(count * bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, bytes);
}

extern "C" int ftruncate(int fd, off_t length) noexcept {
    static int (*real)(int, off_t);
    if (!real) real = reinterpret_cast<int (*)(int, off_t)>(dlsym(RTLD_NEXT, "ftruncate"));
    if (listed("ZEB_HOLD_BEFORE", "ftruncate")) hold("ftruncate");
    const int result = real(fd, length);
    if (listed("ZEB_HOLD_AFTER", "ftruncate")) hold("ftruncate");
    return result;
}

extern "C" ssize_t write(int fd, const void* bytes, std::size_t count) {
    find_write();
    const char* slow = getenv("ZEB_SLOW_WRITES");
    struct stat info;
    if (slow && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        usleep(static_cast<useconds_t>(std::atoi(slow)));
        if (count > 65536) count = 65536;
    }
    return real_write(fd, bytes, count);
}

extern "C" ssize_t read(int fd, void* bytes, std::size_t count) {
    find_read();
    if (listed("ZEB_HOLD_BEFORE", "read")) {
        const int saved_errno = errno;
        const bool terminal = isatty(fd);
        errno = saved_errno;
        if (terminal) hold("read");
    }
    return real_read(fd, bytes, count);
}
