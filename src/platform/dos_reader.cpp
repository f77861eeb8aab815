// Reading DOS text files: CR dropped and Ctrl-Z as the end of the text, a
// buffer at a time, the usual line found with one look at its bytes.
#include "platform/dos_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zeb {

namespace {

constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char ctrl_z = 0x1A;
constexpr unsigned char first_printable = 0x20; // bytes below it are controls

// The index of the first control byte (below 0x20: LF, CR, Ctrl-Z, TAB, NUL
// and the rest) in the given count of 16-byte blocks at bytes, or the
// blocks' size when there is none. One look finds every byte that ends a run
// of plain text, whatever the run then does.
inline std::size_t first_control(const unsigned char* bytes, std::size_t blocks) {
    const std::size_t size = blocks * 16;
#if defined(__SSE2__)
    const __m128i last_control = _mm_set1_epi8(first_printable - 1);
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t at = 0; at < size; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        // A control byte is one that 0x1F, taken from it, brings to zero.
        const __m128i controls = _mm_cmpeq_epi8(_mm_subs_epu8(block, last_control), zero);
        if (const int found = _mm_movemask_epi8(controls))
            return at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)));
    }
#else
    for (std::size_t at = 0; at < size; ++at)
        if (bytes[at] < first_printable) return at;
#endif
    return size;
}

// The first control byte in [from, to), or to when there is none. Whole
// blocks may look up to 15 bytes past to, but never at or past readable.
const unsigned char* find_control(const unsigned char* from, const unsigned char* to,
                                  const unsigned char* readable) {
    const std::size_t length = static_cast<std::size_t>(to - from);
    const std::size_t blocks =
        std::min((length + 15) / 16, static_cast<std::size_t>(readable - from) / 16);
    const std::size_t found = first_control(from, blocks);
    if (found < blocks * 16) return from + std::min(found, length);
    for (const unsigned char* at = from + blocks * 16; at < to; ++at)
        if (*at < first_printable) return at;
    return to;
}

} // namespace

bool dos_reader::open(const char* name, raw_text_watcher* watcher) {
    close();
    std::string path;
    if (dos_disk_name(name, path) != 0) return false;
    // Without blocking: a FIFO would wait here for a writer, out of reach of
    // every key and of the signals that end the editor.
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    struct stat info;
    if (fd < 0) {
        // A socket cannot be opened at all (ENXIO): say what it is instead.
        int error_number = errno;
        if (::stat(path.c_str(), &info) == 0 && not_regular_reason(info.st_mode) != 0)
            error_number = not_regular_reason(info.st_mode);
        set_dos_error(error_number);
        return false;
    }
    int error_number = fstat(fd, &info) != 0 ? errno : not_regular_reason(info.st_mode);
    if (error_number == 0 && fcntl(fd, F_SETFL, 0) != 0) error_number = errno;
    if (error_number != 0) {
        set_dos_error(error_number);
        ::close(fd);
        return false;
    }
    identity_ = identity_of(info);
    offset_ = 0;
    fd_ = fd;
    watcher_ = watcher;
    return true;
}

void dos_reader::show_raw(std::size_t to) {
    if (watcher_ && to > shown_) watcher_->take_raw(buffer_ + shown_, to - shown_);
    shown_ = to;
}

void dos_reader::met_ctrl_z(std::size_t at) {
    ctrl_z_at_ = offset_ + static_cast<long long>(at);
    at_end_ = true;
    show_raw(at);
    watcher_ = nullptr; // the text ends here
}

void dos_reader::finish_watching() {
    show_raw(start_);
    watcher_ = nullptr;
}

bool dos_reader::refill() {
    show_raw(end_); // every byte of the buffer has been passed
    ssize_t got;
    do got = ::read(fd_, buffer_, sizeof buffer_);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0) {
            read_error_ = true;
            set_dos_error(errno);
        }
        return false;
    }
    offset_ += static_cast<long long>(end_);
    start_ = shown_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
}

long long dos_reader::bytes_after_ctrl_z() {
    if (ctrl_z_at_ < 0 || !at_end_ || fd_ < 0) return 0;
    std::size_t at = static_cast<std::size_t>(ctrl_z_at_ + 1 - offset_);
    for (;;) {
        for (; at < end_; ++at)
            if (buffer_[at] != ctrl_z && buffer_[at] != 0)
                return std::max(identity_.size - ctrl_z_at_ - 1, 1LL);
        if (!refill()) return 0;
        at = 0;
    }
}

int dos_reader::next_byte() {
    if (pending_count_ > 0) return pending_[--pending_count_];
    for (;;) {
        if (at_end_ || fd_ < 0) return -1;
        if (start_ == end_ && !refill()) {
            at_end_ = true;
            return -1;
        }
        unsigned char byte = buffer_[start_++];
        if (byte == carriage_return) continue;
        if (byte == ctrl_z) {
            met_ctrl_z(start_ - 1);
            return -1;
        }
        return byte;
    }
}

int dos_reader::get_line(char* out, int max) {
    int count = 0;
    while (count < max) {
        if (pending_count_ > 0 || start_ == end_ || at_end_) {
            int byte = get(); // a byte given back, a refill or the end
            if (byte < 0) break;
            out[count++] = static_cast<char>(byte);
            if (byte == '\n') break;
            continue;
        }
        // Plain bytes straight from the buffer, up to the next control byte.
        const unsigned char* bytes = buffer_ + start_;
        const unsigned char* data_end = buffer_ + end_;
        std::size_t room = std::min(end_ - start_, static_cast<std::size_t>(max - count));
        const unsigned char* stop = find_control(bytes, bytes + room, data_end);
        std::size_t plain = static_cast<std::size_t>(stop - bytes);
        std::memcpy(out + count, bytes, plain);
        count += static_cast<int>(plain);
        start_ += plain;
        if (plain == room) continue;
        // A control byte: Ctrl-Z ends the text, CR is dropped, LF ends the
        // line, any other is a byte of the line.
        const unsigned char byte = *stop;
        if (byte == ctrl_z) {
            met_ctrl_z(start_);
            break;
        }
        ++start_;
        if (byte == carriage_return) {
            // CR LF, the usual line end, is taken at once.
            if (start_ == end_ || buffer_[start_] != '\n') continue;
            ++start_;
            out[count++] = '\n';
            break;
        }
        out[count++] = static_cast<char>(byte);
        if (byte == '\n') break;
    }
    return count;
}

int dos_reader::take_plain_line(const char*& text, int max) {
    // Room for max bytes and a CR LF, and one more byte to be read, in whole
    // blocks; a line near the end of the buffer is left to get_line().
    const std::size_t blocks = (static_cast<std::size_t>(max) + 3 + 15) / 16;
    if (pending_count_ > 0 || at_end_ || end_ - start_ < blocks * 16) return -1;
    const unsigned char* bytes = buffer_ + start_;
    const std::size_t length = first_control(bytes, blocks);
    if (length > static_cast<std::size_t>(max)) return -1;
    std::size_t line_end = 1;
    if (bytes[length] == carriage_return && bytes[length + 1] == '\n')
        line_end = 2;
    else if (bytes[length] != '\n')
        return -1;
    start_ += length + line_end;
    text = reinterpret_cast<const char*>(bytes);
    return static_cast<int>(length);
}

void dos_reader::unget(int byte) {
    if (byte >= 0 && pending_count_ < 4) pending_[pending_count_++] = byte;
}

void dos_reader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    watcher_ = nullptr;
    ctrl_z_at_ = -1;
    start_ = end_ = shown_ = 0;
    offset_ = 0;
    pending_count_ = 0;
    at_end_ = false;
    read_error_ = false;
}

} // namespace zeb
