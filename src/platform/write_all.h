// Writing every byte to a descriptor, the loop that files and the error
// output's copy share.
#pragma once

#include <cstddef>

namespace zeb {

// Write every byte of bytes to fd, going on after a signal and a short
// write. False on failure, with errno telling why (EIO for a write that
// took nothing).
bool write_all(int fd, const char* bytes, std::size_t count);

} // namespace zeb
