// Writing every byte to a descriptor: the one loop that files, the terminal
// and the error output's copy share.
#pragma once

#include <cstddef>

namespace zeb {

// What a write does while the descriptor holds it up. As it stands, it
// goes on after a signal and gives up when the descriptor takes nothing
// for now; a caller that can wait says how. Both are called from the
// write's own context, a signal handler's included, so they do only what
// is safe there.
class write_patience {
  public:
    virtual ~write_patience() = default;
    // Asked before every write: false ends the write where it stands.
    virtual bool may_go_on() const { return true; }
    // fd takes nothing for now (EAGAIN: it does not block, and it is full):
    // wait for room, and say whether to try again.
    virtual bool wait_for_room(int fd) const {
        (void)fd;
        return false;
    }
};

// Write every byte of bytes to fd, going on after a signal and a short
// write, and waiting as patience says. False on failure, with errno telling
// why (EIO for a write that took nothing, EINTR when patience ended it).
bool write_all(int fd, const char* bytes, std::size_t count,
               const write_patience& patience = write_patience{});

} // namespace zeb
