// DOS text files on Linux. Names are CP932 and converted to the locale's
// charset here. Reading drops CR and stops at Ctrl-Z; writing turns LF into
// CR LF and reports every error; rename never replaces an existing file.
#pragma once

#include <cstddef>
#include <string>

namespace zeb {

class dos_reader {
  public:
    dos_reader() = default;
    dos_reader(const dos_reader&) = delete;
    dos_reader& operator=(const dos_reader&) = delete;
    ~dos_reader() { close(); }

    // Open name for reading. False when it cannot be read as a file (missing,
    // a directory, no permission, a name with no form in the locale).
    bool open(const char* name);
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
    void close();

  private:
    int next_byte(); // get() for all but a plain byte in the buffer
    int fd_ = -1;
    unsigned char buffer_[65536];
    std::size_t start_ = 0, end_ = 0;
    int pending_[4];
    int pending_count_ = 0;
    bool at_end_ = false;
    bool read_error_ = false;
};

// Writes a text file so that the old one is never left half-written: the text
// goes to a temporary file in the same directory (with the old file's
// permissions) and takes the file's name only in commit(). Where no temporary
// file can be made there (the directory is not writable), or where the name
// is not a plain file (a device, a FIFO), it writes in place, checking every
// write.
//
// The order of calls: open, write..., flush, then commit; the caller may
// move the old file away (a backup) between flush and commit, and the file
// at path is untouched until commit, except when written in place.
class dos_writer {
  public:
    dos_writer() = default;
    dos_writer(const dos_writer&) = delete;
    dos_writer& operator=(const dos_writer&) = delete;
    ~dos_writer() { abandon(); }

    // Start writing the file at path. False on failure; error() tells why.
    bool open(const char* path);
    // Append text, each LF written as CR LF. False on failure.
    bool write(const char* text, std::size_t count);
    // Write out what is buffered, flush it to disk and check that the file
    // holds every byte written. False on failure.
    bool flush();
    // Flush (if not done yet) and give the text the file's name. False on
    // failure, and then the file at path is as it was before open() (unless
    // written in place) and the temporary file is gone. No other call after
    // commit() but error().
    bool commit();
    // Drop what was written (the temporary file is removed).
    void abandon();
    // The system's description of the first failure.
    const char* error() const;
    // True when the text is being written straight into the file.
    bool in_place() const { return in_place_; }

  private:
    bool fail(int error_number);
    bool send(const char* bytes, std::size_t count);
    bool open_in_place();
    void restore_old_text();
    int fd_ = -1;
    int errno_ = 0;
    bool in_place_ = false;
    bool regular_ = true;   // the file written is a plain file (size check, fsync)
    bool flushed_ = false;  // flush() succeeded and nothing was written since
    long long written_ = 0; // bytes that reached the file
    std::string old_text_;  // written in place: the file's bytes before, put back on failure
    char path_[4096] = {};
    char temp_path_[4096] = {};
    char out_[8192];
    std::size_t out_used_ = 0;
};

// Rename a file; fails (-1) when to exists already or lies on another file
// system, as DOS does across drives. 0 on success. Where the file system
// cannot rename without replacing, a hard link and an unlink do the same.
int dos_rename(const char* from, const char* to);

// True when a file (of any kind, a dangling link too) exists at name.
bool dos_exists(const char* name);

// Remove a file; 0 on success.
int dos_remove(const char* name);

// The system's description of the last failure of the calls above.
const char* dos_error();

} // namespace zeb

namespace zeb {

// Write text to a new DOS text file at path (a name in the locale's charset,
// not CP932), each LF as CR LF: created exclusively (never replacing a file
// or following a link) with mode 0600, and flushed to disk. Returns 0, or
// the errno of the failure (EEXIST: the name is taken); a file begun and not
// wholly written is removed.
int dos_write_new(const char* path, const std::string& text);

} // namespace zeb
