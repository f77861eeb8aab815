// A program running in a pseudo-terminal, for end-to-end tests: keys go in as
// an xterm sends them (libvterm encodes them), and the screen comes back as
// UTF-8 text from the strict terminal model, which stops cursor moves at the
// scroll margins as real terminals do. Rows and columns are 1-based
// throughout, as on the editor's own console.
#pragma once

#include "strict_terminal.h"

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace zeb::test {

#ifndef ZEB_BINARY
#define ZEB_BINARY "build/zeb"
#endif

constexpr int default_timeout_ms = 5000;

// A fresh directory under $TMPDIR (or /tmp), removed with all its contents at
// the end. Names given to write/read/path are relative to it.
class temp_dir {
  public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& path() const { return path_; }
    std::string path(std::string_view name) const { return path_ + "/" + std::string(name); }
    // Write exactly these bytes (creating or replacing the file); throws on failure.
    void write(std::string_view name, std::string_view bytes) const;
    // The file's bytes, or nullopt when it cannot be read (e.g. it does not exist).
    std::optional<std::string> read(std::string_view name) const;

  private:
    std::string path_;
};

// Whole-file helpers on absolute or cwd-relative paths (same contract as above).
void write_file(const std::string& path, std::string_view bytes);
std::optional<std::string> read_file(const std::string& path);

// UTF-8 <-> CP932 with iconv. Both throw std::runtime_error naming the first
// byte offset that has no form in the other charset, so a fixture never
// silently differs from what the test meant.
std::string to_sjis(std::string_view utf8);
std::string from_sjis(std::string_view cp932);

struct session_options {
    int rows = 25;
    int columns = 80;
    std::string program = ZEB_BINARY;                        // argv[0], run as given
    std::vector<std::string> args{};                         // argv[1..]
    std::map<std::string, std::optional<std::string>> env{}; // nullopt removes a variable
    std::string directory{};                                 // working dir; "" = home()
    // O_NONBLOCK left on the terminal, as an earlier program may leave it:
    // a write the terminal cannot take yet fails with EAGAIN.
    bool nonblocking = false;
};

struct cell_position {
    int row;    // 1-based
    int column; // 1-based
};

struct cell_style {
    bool reverse = false;
    bool bold = false;
    int foreground = -1; // palette index (1 red, 3 yellow, 9/11 bright); -1 default; -2 RGB
    int background = -1; // same coding
};

// Starts the program at once. The environment starts clean: TERM=xterm-256color,
// LANG=C.UTF-8, HOME=a fresh temporary directory (home()), PATH as the test's
// own (or a standard one); options.env then adds, overrides or removes.
// The destructor kills (SIGKILL) and reaps the child and closes the terminal.
class terminal_session {
  public:
    explicit terminal_session(session_options options = {});
    ~terminal_session();
    terminal_session(const terminal_session&) = delete;
    terminal_session& operator=(const terminal_session&) = delete;

    // --- keys (each call reaches the program before it returns) ---
    // Text as UTF-8, one character at a time as typed.
    void type(std::string_view utf8);
    // One named key, with optional "Shift+", "Ctrl+", "Alt+" prefixes:
    // Up Down Left Right Home End PgUp PgDn Ins Del Enter Tab Backspace Esc Space
    // F1..F12, or a single character ("Ctrl+K", "Shift+F10", "Shift+Tab", "Q").
    // Throws std::invalid_argument on a name it does not know.
    void press(std::string_view key_name);
    // These bytes exactly, bypassing the terminal's key encoder.
    void send_bytes(std::string_view bytes);

    // --- the terminal itself ---
    // A new size, as when the user resizes the window: the screen and
    // the pty's (TIOCSWINSZ, after which the kernel sends SIGWINCH to the
    // program). What the program draws afterwards fills the new screen.
    void resize(int rows, int columns);
    // The terminal goes away: its master side closes, so that the program
    // gets SIGHUP and its reads end (EIO). Afterwards no keys can be sent;
    // wait_exit and the screen as it was last shown still work.
    void hang_up();

    // The terminal takes no output (as after XOFF or Scroll Lock) until
    // release_output; what the program writes meanwhile waits, or fails
    // with EAGAIN when the terminal is nonblocking.
    void hold_output();
    void release_output();

    // Bytes that another program (a wall message, a background job) writes
    // to the same terminal: the screen shows them, the editor knows nothing.
    void written_by_another_program(std::string_view bytes);

    // --- waiting (pumps the program's output; never blocks past the timeout) ---
    bool wait_until(const std::function<bool()>& done, int timeout_ms = default_timeout_ms);
    // Somewhere on the screen (a row contains it; text does not span rows).
    bool wait_for_text(std::string_view text, int timeout_ms = default_timeout_ms);
    // Row n, with trailing blanks dropped, equals text exactly.
    bool wait_for_row(int n, std::string_view text, int timeout_ms = default_timeout_ms);
    // True once the program has written nothing for quiet_ms in a row.
    bool wait_quiet(int quiet_ms = 100, int timeout_ms = default_timeout_ms);
    // Exit status 0..255, or 128 + signal number when a signal ended it; -1 when
    // it was still running at the timeout (it is then killed). Output written
    // before the exit is on the screen when this returns. Repeated calls return
    // the same value.
    int wait_exit(int timeout_ms = default_timeout_ms);
    bool running();

    // --- what the terminal shows (as of the last pump) ---
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    // Row n as UTF-8, trailing blanks dropped; a wide character appears once.
    std::string row(int n) const;
    // All rows, numbered, one per line: for failure messages.
    std::string screen_text() const;
    cell_position cursor() const;
    cell_style style_at(int row, int column) const;
    // Every byte the program has written to the terminal so far.
    const std::string& output() const { return output_; }
    // Bells the terminal has rung (BEL outside control strings).
    int bells() const { return bells_; }
    // The terminal's current termios (raw or cooked, echo...), as the program left it.
    termios modes() const;
    const std::string& home() const { return home_.path(); }
    // "" once the program's screen tells the truth about this text (UTF-8
    // lines; see screen_truth.h), else, after the usual timeout, what is
    // wrong, with the screen.
    std::string screen_truth(const std::vector<std::string>& lines);
    // The screen model itself (cells, scroll region, what the program sent
    // that terminals do not agree on).
    const strict_terminal& terminal() const { return screen_model_; }
    pid_t pid() const { return pid_; }

  private:
    void start(const session_options& options);
    // Read what the program has written, waiting at most timeout_ms for the first
    // bytes; feeds libvterm. True if anything was read.
    bool pump(int timeout_ms);
    void write_to_program(std::string_view bytes);
    void flush_keys();
    void reap(int options);
    static void on_output(const char* bytes, size_t length, void* self);
    static int on_bell(void* self);

    temp_dir home_;
    int rows_;
    int columns_;
    int master_ = -1;
    int slave_ = -1; // kept open so the terminal outlives the program
    pid_t pid_ = -1;
    int exit_status_ = -1;      // as wait_exit reports it, once reaped
    std::optional<int> result_; // what wait_exit returned
    VTerm* vt_ = nullptr;       // the keyboard: it encodes keys in the modes the program set
    VTermScreen* screen_ = nullptr;
    strict_terminal screen_model_;
    std::string output_;
    std::string replies_; // what the terminal says back (keys, reports)
    int bells_ = 0;
};

} // namespace zeb::test
