// Text built in a buffer of a fixed size, without allocating memory: for
// what must work when memory is short and in signal handlers (an emergency
// save, its message). Every call is async-signal-safe.
#pragma once

#include <cstddef>

namespace zeb {

class fixed_text {
  public:
    // out holds size bytes (at least one); it is always NUL-terminated.
    fixed_text(char* out, std::size_t size) : out_(out), size_(size) { out_[0] = '\0'; }

    // Append bytes (a NUL-terminated text, or count bytes) when all of them
    // fit; otherwise nothing is added, and fits() is false from then on.
    fixed_text& add(const char* text) {
        std::size_t count = 0;
        while (text[count]) ++count;
        return add(text, count);
    }
    fixed_text& add(const char* bytes, std::size_t count) {
        if (used_ + count >= size_) {
            fits_ = false;
            return *this;
        }
        for (std::size_t i = 0; i < count; ++i) out_[used_++] = bytes[i];
        out_[used_] = '\0';
        return *this;
    }
    fixed_text& add_number(unsigned long number) {
        char digits[24];
        std::size_t at = sizeof digits;
        digits[--at] = '\0';
        do digits[--at] = static_cast<char>('0' + number % 10);
        while ((number /= 10) != 0);
        return add(digits + at);
    }
    bool fits() const { return fits_; }
    const char* text() const { return out_; }
    std::size_t length() const { return used_; }

  private:
    char* out_;
    std::size_t size_;
    std::size_t used_ = 0;
    bool fits_ = true;
};

} // namespace zeb
