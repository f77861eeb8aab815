// DOS text files on Linux. Names are in the editor's form (CP932 with
// "\xNN" stand-ins, see file_names.h) and become the names on disk here.
// Reading drops CR and stops at Ctrl-Z; writing turns LF into CR LF and
// reports every error; rename never replaces an existing file.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>

namespace zeb {

// Which file a name held at one moment, and in what state: a file replaced
// or written by another program since then no longer has the same identity.
struct file_identity {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0;
    long long modified_ns = 0; // the modification time in nanoseconds
    bool operator==(const file_identity&) const = default;
    // The same file, whatever it holds now.
    bool same_file(const file_identity& other) const {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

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

// Writes a text file so that the old one is never lost or left half-written.
// A symbolic link is followed to the file it names, which is the one
// written (the link stays). Only a regular file, and only one the user may
// write, is written; anything else is refused at open().
//
// As a rule the text goes to a temporary file beside the old one, with its
// owner, group, permissions and extended attributes (ACLs among them), and
// takes the file's name in commit(), by a rename over it: the backup is a
// second hard link to the old file (or a complete copy), so the name holds
// the old text or the new one at every moment. Where the new file could not
// be the old one in all of that (other hard links to it, an owner or
// attribute that cannot be given, a directory that takes no new file) the
// text is written into the old file itself instead, and only after a
// complete copy of the old text is on disk, or once the caller has accepted
// the risk of a write without one.
//
// The order of calls: open, keep_backup (again whenever the file changed
// meanwhile, see backup_is_current), write..., flush, then commit; the file
// at path is untouched until commit.
class dos_writer {
  public:
    dos_writer() = default;
    dos_writer(const dos_writer&) = delete;
    dos_writer& operator=(const dos_writer&) = delete;
    ~dos_writer() { abandon(); }

    // Start writing the file at path. False on failure; error() tells why.
    bool open(const char* path);
    // Keep the old file, as it is now, under TARGET.bak beside it, else
    // under fallback (a name in the editor's form, in the working
    // directory); neither replaces an existing name. A copy is written,
    // synced and only then given its name, so a backup name never holds
    // half a copy; a fallback in another directory than the file is a copy
    // readable by its owner only from its first byte. A backup made before
    // by this writer is dropped first. Returns 1 for TARGET.bak, 2 for
    // fallback, 0 for no backup (see backup_missing).
    int keep_backup(const char* fallback);
    // True when an old file exists and keep_backup could make no backup;
    // backup_failure() then tells why ("both backup names are taken", or the
    // system's description).
    bool backup_missing() const;
    const char* backup_failure() const;
    // True while the file at path is as keep_backup found it: the backup
    // (or, with none, what would be put back) is of the file as it is now.
    bool backup_is_current() const;
    // The backup made, in the editor's form; "" for none.
    std::string backup_name() const;
    // Take the backup of this save away again (the old file keeps its name).
    void drop_backup();
    // True when the text is written straight into the old file.
    bool in_place() const { return in_place_; }
    // True when that write has a complete copy of the old text on disk.
    bool has_copy() const { return backup_copied_; }
    // The caller's consent to write in place without a copy on disk.
    void accept_risk() { risk_accepted_ = true; }
    // Append text, each LF written as CR LF. False on failure.
    bool write(const char* text, std::size_t count);
    // Write out what is buffered, flush it to disk and check that the file
    // holds every byte written. False on failure.
    bool flush();
    // Flush (if not done yet) and give the text the file's name. False on
    // failure, and then the file at path holds its old text (unless
    // damaged()), the temporary file is gone and so is the backup of this
    // save unless the file is damaged. No other call after commit() but
    // error(), damaged() and backup_name().
    bool commit();
    // True when a write in place failed and its old text could not be put
    // back: the file may hold neither text; the backup, if any, holds the old.
    bool damaged() const { return damaged_; }
    // Drop what was written (the temporary file is removed).
    void abandon();
    // The system's description of the first failure.
    const char* error() const;
    // The file found at open (its identity; exists false for a new file).
    file_identity old_identity() const;

  private:
    bool fail(int error_number);
    bool send(const char* bytes, std::size_t count);
    bool read_old_text();
    bool make_temporary();
    bool take_old_properties();
    int make_copy(const std::string& name, bool private_copy);
    int make_backup(const std::string& name, bool private_copy);
    bool outside_working_directory() const;
    bool commit_in_place();
    int fd_ = -1;
    int errno_ = 0;
    bool in_place_ = false;
    bool exists_ = false;          // an old file is at path
    bool flushed_ = false;         // flush() succeeded and nothing was written since
    bool risk_accepted_ = false;   // in place without a copy, as the caller allowed
    bool damaged_ = false;         // in place, failed, and not put back
    long long written_ = 0;        // bytes that reached the temporary file
    struct stat old_ = {};         // the old file as open() found it
    struct stat temp_ = {};        // the temporary file as made
    std::string old_text_;         // the old file's bytes, for a copy and to be put back
    bool old_text_read_ = false;   // old_text_ holds the whole old file
    file_identity copied_;         // the old file when old_text_ was read
    file_identity kept_;           // the old file when the backup was made
    std::string new_text_;         // written in place: the text, written at commit
    std::string backup_path_;      // the backup this save made, "" for none
    struct stat backup_made_ = {}; // the file at backup_path_ as made
    bool backup_copied_ = false;   // the backup is a copy, not another link
    int backup_error_ = 0;         // why keep_backup made none
    char path_[4096] = {};
    char temp_path_[4096] = {};
    char out_[8192];
    std::size_t out_used_ = 0;
};

// Rename a file; fails (-1) when to exists already or lies on another file
// system, as DOS does across drives. 0 on success. Where the file system
// cannot rename without replacing, a hard link and an unlink do the same.
int dos_rename(const char* from, const char* to);

// The identity of the file a name holds now (links followed); exists is
// false when it holds none or the name cannot be used.
file_identity dos_identity(const char* name);

// True when the last failure was that the file does not exist (or a
// directory on its way is no directory), rather than that it cannot be had.
bool dos_error_is_missing();

// True when a file (of any kind, a dangling link too) exists at name.
bool dos_exists(const char* name);

// Remove a file; 0 on success.
int dos_remove(const char* name);

// The system's description of the last failure of the calls above.
const char* dos_error();

} // namespace zeb

namespace zeb {

// The text of an emergency file, handed over a piece at a time: bytes and
// the count of the next piece (lines ending in LF), 0 at the end.
using text_pieces = std::size_t (*)(const char*& bytes, void* state);

// Keep a text in a new DOS text file (each LF written as CR LF) without
// allocating memory and with async-signal-safe calls only, so that it
// works when memory is short and in a signal handler. The text goes to a
// temporary file "BASE.save.zeb-PID.tmp" created exclusively with mode
// 0600, is flushed to disk, and only then takes the first free name of
// BASE.save, BASE.save.1 ... BASE.save.<tries - 1>, never replacing one: a
// name of that form always holds a whole text, and a file begun and not
// wholly written is removed again. base is a path on disk (the locale's
// charset). With origin given, the file keeps a note that its text came
// from that file (see dos_emergency_origin), where the file system keeps
// notes. Returns 0 with the name taken in saved (cut to saved_size);
// EEXIST when every name was taken; else the errno of the failure.
int dos_save_emergency(const char* base, int tries, const char* origin, text_pieces next,
                       void* state, char* saved, std::size_t saved_size);

// The note on an emergency file (a name in the editor's form) of the file
// its text came from: true with that name on disk in origin ("" for a text
// that had no name); false when the file has no such note.
bool dos_emergency_origin(const char* name, std::string& origin);

// Write every byte of bytes to fd, going on after a signal and a short
// write. False on failure, with errno telling why (EIO for a write that
// took nothing).
bool write_all(int fd, const char* bytes, std::size_t count);

} // namespace zeb
