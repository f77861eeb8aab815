// Reading DOS text files: CR dropped, Ctrl-Z as the end of the text, and
// the bytes as on disk shown to a watcher on the way.
#pragma once

#include "platform/dos_file.h"

#include <cstddef>

namespace zeb {

// Sees the bytes of a text file as they are on disk, each once, as the
// reader takes them from the file: CR bytes included, up to the Ctrl-Z that
// ends the text (not included). What a caller learns from them costs no
// second walk over the file.
class raw_text_watcher {
  public:
    virtual void take_raw(const unsigned char* bytes, std::size_t count) = 0;

  protected:
    ~raw_text_watcher() = default;
};

class dos_reader {
  public:
    dos_reader() = default;
    dos_reader(const dos_reader&) = delete;
    dos_reader& operator=(const dos_reader&) = delete;
    ~dos_reader() { close(); }

    // Open name for reading. False when it cannot be read as a file (missing,
    // no permission, a name with no form in the locale or one that does not
    // convert back to itself, or not a regular file: a directory, a FIFO, a
    // socket, a device). Never waits, whatever the file is. A watcher, when
    // given, is shown the raw bytes that the reader passes, a buffer's worth
    // at a time, up to a Ctrl-Z, the end of the file or finish_watching().
    bool open(const char* name, raw_text_watcher* watcher = nullptr);
    // Show the watcher the bytes passed so far that it has not seen, and
    // show it no more: for a read that stops before the end.
    void finish_watching();
    // The file opened, as it was when it was opened.
    const file_identity& identity() const { return identity_; }
    // How many bytes of the file get() has passed (bytes given back aside).
    long long position() const { return offset_ + static_cast<long long>(start_) - pending_count_; }
    // The next byte of text with CR dropped; -1 at Ctrl-Z, at the end of the
    // file or on a read error (which is treated as the end). Inline: a file
    // is read byte by byte.
    int get() {
        if (pending_count_ == 0 && start_ < end_ && !at_end_) {
            unsigned char byte = buffer_[start_];
            if (byte != '\r' && byte != 0x1A) {
                ++start_;
                return byte;
            }
        }
        return next_byte();
    }
    // The bytes that get() would give up to and including the next LF, at
    // most max of them, copied to out (not NUL-terminated); their count, 0
    // at the end of the text. A whole line at a time is far quicker.
    int get_line(char* out, int max);
    // The next line when it is plain text that the buffer holds whole: no
    // byte given back before it, no control byte (below 0x20) before its LF
    // or CR LF, and at most max bytes before that line end. Then it is taken
    // as get_line() would take it, and the count of bytes before the line
    // end is returned; text points to them in the buffer, where max + 3
    // bytes may be read (good until the next call). Otherwise -1, nothing is
    // taken, and get_line() reads the line. The usual line of a text file
    // costs one look at its bytes and no copy.
    int take_plain_line(const char*& text, int max);
    // Give bytes back: the next get() returns the byte given back last.
    // At most 4 may be pending; a fifth, and -1, are not kept.
    void unget(int byte);
    // True when the last get() met a read error rather than the end.
    bool failed() const { return read_error_; }
    // Once the text has ended at a Ctrl-Z: how many bytes of the file follow
    // that Ctrl-Z, when any of them is more than padding (more Ctrl-Z or NUL
    // bytes, as DOS and CP/M tools filled a file's last block); 0 when only
    // padding follows, or the text did not end at a Ctrl-Z. Reads on from
    // the Ctrl-Z until a byte that is no padding; no get() after it.
    long long bytes_after_ctrl_z();
    void close();

  private:
    int next_byte();                 // get() for all but a plain byte in the buffer
    bool refill();                   // read the next block into the buffer; false at the end
    void show_raw(std::size_t to);   // bytes of the buffer up to to, to the watcher
    void met_ctrl_z(std::size_t at); // the text ends at the Ctrl-Z at buffer_[at]
    int fd_ = -1;
    raw_text_watcher* watcher_ = nullptr;
    std::size_t shown_ = 0;    // bytes of the buffer shown to the watcher
    long long ctrl_z_at_ = -1; // where in the file the text's Ctrl-Z stands
    unsigned char buffer_[65536];
    std::size_t start_ = 0, end_ = 0;
    int pending_[4];
    int pending_count_ = 0;
    bool at_end_ = false;
    bool read_error_ = false;
    long long offset_ = 0; // of the buffer's first byte in the file
    file_identity identity_;
};

} // namespace zeb
