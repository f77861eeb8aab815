// Writing DOS text files: each LF as CR LF, every error reported, and a
// save that never loses the old file.
#pragma once

#include "platform/dos_file.h"

#include <cstddef>
#include <string>
#include <sys/stat.h>

namespace zeb {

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

} // namespace zeb
