// A write that goes on until every byte is taken or the descriptor fails.
#include "platform/write_all.h"

#include <cerrno>
#include <unistd.h>

namespace zeb {

bool write_all(int fd, const char* bytes, std::size_t count, const write_patience& patience) {
    while (count > 0) {
        if (!patience.may_go_on()) {
            errno = EINTR;
            return false;
        }
        const ssize_t sent = ::write(fd, bytes, count);
        if (sent > 0) {
            bytes += sent;
            count -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && patience.wait_for_room(fd))
            continue;
        if (sent == 0) errno = EIO;
        return false;
    }
    return true;
}

} // namespace zeb
