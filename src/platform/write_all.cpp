// A write that goes on until every byte is taken or the descriptor fails.
#include "platform/write_all.h"

#include <cerrno>
#include <unistd.h>

namespace zeb {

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

} // namespace zeb
