// The terminal session: a pseudo-terminal, the child on its slave side, the
// strict terminal model showing what the master side reads, and libvterm
// reading it too so that keys are encoded in the modes the program set. Files and charsets for
// fixtures live here too, so an end-to-end test needs only this header.
#include "terminal_session.h"

#include "iconv_text.h"

#include "screen_truth.h"

#include <vterm.h>

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zeb::test {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

namespace {

// Rounds up, so 0 comes back only once the deadline has been reached: with 0.3 ms left the answer
// is 1, and the wait loops poll once more instead of giving up early. A deadline already passed
// gives 0, not a negative number, which poll would take as "wait forever".
int ms_until(steady::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

steady::time_point after_ms(int ms) {
    return steady::now() + std::chrono::milliseconds(ms);
}

// Tests may leave read-only files or directories behind; make them removable.
void make_removable(const fs::path& path) {
    std::error_code ignored;
    // Permissions come before the listing: a directory that its owner cannot read or enter cannot
    // be walked, and one without the write bit cannot have its entries removed.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    // symlink_status looks at the link itself, so a link to a directory is not descended into and
    // the recursion stays inside the tree.
    if (!fs::is_directory(fs::symlink_status(path, ignored))) return;
    for (const auto& entry : fs::directory_iterator(path, ignored)) make_removable(entry.path());
}

std::string convert(const char* to, const char* from, std::string_view in) {
    return iconv_text(in, from, to);
}

// The code points of UTF-8 text; throws on a malformed sequence.
std::vector<uint32_t> code_points(std::string_view utf8) {
    // Naming the byte order keeps iconv from putting a byte order mark in front. Each code point
    // is then four bytes: "é" (C3 A9) becomes E9 00 00 00, which the copy below reads as 0xE9 on a
    // little-endian host.
    std::string u32 = convert("UTF-32LE", "UTF-8", utf8);
    std::vector<uint32_t> out(u32.size() / 4);
    std::memcpy(out.data(), u32.data(), out.size() * 4);
    return out;
}

const std::map<std::string_view, VTermKey>& key_names() {
    static const std::map<std::string_view, VTermKey> names = {
        {"Up", VTERM_KEY_UP},
        {"Down", VTERM_KEY_DOWN},
        {"Left", VTERM_KEY_LEFT},
        {"Right", VTERM_KEY_RIGHT},
        {"Home", VTERM_KEY_HOME},
        {"End", VTERM_KEY_END},
        {"PgUp", VTERM_KEY_PAGEUP},
        {"PgDn", VTERM_KEY_PAGEDOWN},
        {"Ins", VTERM_KEY_INS},
        {"Del", VTERM_KEY_DEL},
        {"Enter", VTERM_KEY_ENTER},
        {"Tab", VTERM_KEY_TAB},
        {"Backspace", VTERM_KEY_BACKSPACE},
        {"Esc", VTERM_KEY_ESCAPE},
    };
    return names;
}

// F1..F12 as libvterm's key, or VTERM_KEY_NONE.
VTermKey function_key(std::string_view name) {
    // A lone "F" is the letter, not a function key, so it is left for press to treat as a
    // character.
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return VTERM_KEY_NONE;
    int n = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return VTERM_KEY_NONE;
        n = n * 10 + (c - '0');
    }
    // "F0" and "F13" fall outside the range and give VTERM_KEY_NONE; press then rejects them
    // because they are longer than one character.
    return n >= 1 && n <= 12 ? static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)) : VTERM_KEY_NONE;
}

// Strip "Shift+", "Ctrl+" and "Alt+" (any order) off the front of a key name.
int take_modifiers(std::string_view& name) {
    // Passes repeat until one strips nothing, which is what makes the order free. "Alt+Shift+Up"
    // loses "Alt+" in the first pass and "Shift+" in the second; the third finds nothing and
    // leaves "Up" with both bits set.
    int mod = VTERM_MOD_NONE;
    for (bool more = true; more;) {
        more = false;
        for (auto [prefix, bit] : {std::pair{std::string_view("Shift+"), VTERM_MOD_SHIFT},
                                   std::pair{std::string_view("Ctrl+"), VTERM_MOD_CTRL},
                                   std::pair{std::string_view("Alt+"), VTERM_MOD_ALT}}) {
            // The name must be longer than the prefix, so stripping never leaves it empty:
            // "Ctrl++" becomes "+", while a bare "Ctrl+" stays whole and press rejects it.
            if (name.size() > prefix.size() && name.starts_with(prefix)) {
                mod |= bit;
                name.remove_prefix(prefix.size());
                more = true;
            }
        }
    }
    return mod;
}

} // namespace

// --- files and charsets ---

temp_dir::temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zeb-e2e-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the writable buffer, and path_ can be taken
    // only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp: " + std::string(strerror(errno)));
    path_ = pattern;
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    make_removable(path_);
    fs::remove_all(path_, ignored);
}

void temp_dir::write(std::string_view name, std::string_view bytes) const {
    write_file(path(name), bytes);
}

std::optional<std::string> temp_dir::read(std::string_view name) const {
    return read_file(path(name));
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream's failure state sticks, so this one test covers a failed open, a failed write and
    // an error that shows only when the buffer is flushed.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Only the input stream is tested. Copying an empty file sets the fail bit on the output side,
    // yet an empty file must give an empty string, not nullopt, which stands for a file that could
    // not be read.
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

std::string to_sjis(std::string_view utf8) {
    return convert("CP932", "UTF-8", utf8);
}
std::string from_sjis(std::string_view cp932) {
    return convert("UTF-8", "CP932", cp932);
}

// --- starting and ending ---

terminal_session::terminal_session(session_options options)
    : rows_(options.rows), columns_(options.columns), screen_model_(options.rows, options.columns) {
    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    // libvterm keeps this pointer for its callbacks, so the session must stay at one address as
    // long as vt_ lives.
    vterm_output_set_callback(vt_, &terminal_session::on_output, this);
    screen_ = vterm_obtain_screen(vt_);
    // Static because libvterm stores the pointer to the table, not a copy of it.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.bell = &terminal_session::on_bell;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    start(options);
}

// Everything the child needs is built before fork, so the child only calls
// async-signal-safe functions.
void terminal_session::start(const session_options& options) {
    // The environment is built from nothing rather than inherited, so only PATH comes from the
    // test runner. The caller's entries are applied last: one with a value replaces a default, one
    // without removes it.
    std::map<std::string, std::string> env = {
        {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"HOME", home_.path()}};
    const char* path = std::getenv("PATH");
    env["PATH"] = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (const auto& [name, value] : options.env) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
    // The pointers are taken only after env_strings is complete, since growing the vector could
    // move the strings. The same holds for args and argv, and neither may change before execve.
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {options.program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::string directory = options.directory.empty() ? home_.path() : options.directory;
    const bool nonblocking = options.nonblocking;

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty: " + std::string(strerror(errno)));
    // The program must not inherit these two descriptors: a master left open in it would keep the
    // terminal from hanging up. The copies that login_tty puts on 0, 1 and 2 do not carry the flag
    // and survive execve.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // pump reads until nothing is left, and write_to_program relies on EAGAIN to switch to
    // reading; a blocking master would hang both.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork: " + std::string(strerror(errno)));
    if (pid_ == 0) {
        close(master_);
        // Starts a new session with the slave as controlling terminal and standard streams. It
        // also makes the child a process group leader, which the kills on -pid_ depend on.
        if (login_tty(slave_) != 0) _exit(126);
        // The flag belongs to the open file description that 0, 1 and 2 share, so setting it on 0
        // makes the program's output nonblocking too.
        if (nonblocking) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
        sigset_t none;
        sigemptyset(&none);
        // A blocked signal stays blocked and an ignored one stays ignored across execve, so both
        // are reset to keep the test runner's settings out of the program. For SIGKILL and SIGSTOP
        // signal() just fails.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        if (chdir(directory.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        const char message[] = "terminal_session: exec failed\r\n";
        (void)!::write(2, message, sizeof message - 1);
        // _exit rather than exit, so the exit handlers and unflushed stdio buffers copied from the
        // parent do not run a second time in the child.
        _exit(127);
    }
}

terminal_session::~terminal_session() {
    // The guard matters: reap sets pid_ to -1, and kill with -1 would signal every process this
    // user may signal. The second kill covers a child that has not yet reached login_tty and so
    // has no group of its own.
    if (pid_ > 0) {
        kill(-pid_, SIGKILL); // the child leads its own process group
        kill(pid_, SIGKILL);
        reap(0);
    }
    vterm_free(vt_);
    close(master_);
    close(slave_);
}

void terminal_session::reap(int options) {
    if (pid_ <= 0) return;
    int status = 0;
    pid_t r;
    do r = waitpid(pid_, &status, options);
    while (r < 0 && errno == EINTR);
    // With WNOHANG, waitpid returns 0 while the child still runs, and pid_ is kept.
    if (r != pid_) return;
    // Once collected, the number may be given to another process, so it is forgotten at once.
    pid_ = -1;
    // The shell's convention: exit(3) gives 3, death by SIGKILL (9) gives 137.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool terminal_session::running() {
    reap(WNOHANG);
    return pid_ > 0;
}

int terminal_session::wait_exit(int timeout_ms) {
    // The first outcome is kept, so later calls return it without waiting again.
    if (result_) return *result_;
    auto deadline = after_ms(timeout_ms);
    while (running() && ms_until(deadline) > 0) {
        // Output has to be read while waiting, since a program blocked on a full terminal could
        // never exit; flush_keys delivers the answers to queries it may be waiting for.
        pump(20);
        flush_keys();
    }
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        reap(0);
        // -1 marks a timeout, to tell it from a program that ended by a signal by itself, which
        // reports 128 plus the signal.
        result_ = -1;
    } else {
        result_ = exit_status_;
    }
    while (pump(50)) {
    } // what it wrote just before it ended
    return *result_;
}

// --- the terminal itself ---

void terminal_session::resize(int rows, int columns) {
    pump(0); // what was drawn at the old size lands at the old size
    vterm_set_size(vt_, rows, columns);
    screen_model_.resize(rows, columns);
    rows_ = rows;
    columns_ = columns;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The kernel sends SIGWINCH to the foreground process group when the size really changes;
    // setting the same size again sends nothing.
    if (ioctl(master_, TIOCSWINSZ, &size) != 0)
        throw std::runtime_error("TIOCSWINSZ: " + std::string(strerror(errno)));
}

// The terminal's own flow control, as XOFF from the keyboard sets it: the
// program's side of the pty is stopped, so its writes take nothing.
void terminal_session::hold_output() {
    pump(0);
    if (tcflow(slave_, TCOOFF) != 0)
        throw std::runtime_error("tcflow TCOOFF: " + std::string(strerror(errno)));
}

void terminal_session::release_output() {
    if (tcflow(slave_, TCOON) != 0)
        throw std::runtime_error("tcflow TCOON: " + std::string(strerror(errno)));
}

void terminal_session::hang_up() {
    pump(0);
    close(master_);
    // poll skips a negative descriptor, so pump now merely waits out its timeout and returns
    // false, and wait_exit still works. Sending keys throws, because the write fails.
    master_ = -1;
}

// --- the program's output ---

bool terminal_session::pump(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return false;
    bool got = false;
    char buffer[4096];
    // One call takes at most 16 × 4096 = 65536 bytes; the rest waits for the next call.
    for (int reads = 0; reads < 16; ++reads) { // a program that never stops still lets us look
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got = true;
        output_.append(buffer, static_cast<size_t>(n));
        // This may queue answers in replies_ through on_output. pump does not send them, because
        // write_to_program itself calls pump; callers follow up with flush_keys.
        vterm_input_write(vt_, buffer, static_cast<size_t>(n));
        screen_model_.feed(std::string_view(buffer, static_cast<size_t>(n)));
    }
    return got;
}

void terminal_session::on_output(const char* bytes, size_t length, void* self) {
    // Only queues. Writing to the program from here could pump and so feed libvterm again while it
    // is still inside its own call.
    static_cast<terminal_session*>(self)->replies_.append(bytes, length);
}

int terminal_session::on_bell(void* self) {
    ++static_cast<terminal_session*>(self)->bells_;
    return 1;
}

// --- keys ---

// A program that does not read while its output fills the terminal would
// block us both; keep reading its output while our bytes wait.
void terminal_session::write_to_program(std::string_view bytes) {
    // One deadline for the whole text, not for each piece. It is checked only when a write takes
    // nothing, so a program that keeps reading is not cut off.
    auto deadline = after_ms(default_timeout_ms);
    while (!bytes.empty()) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("write to terminal: " + std::string(strerror(errno)));
        } else if (ms_until(deadline) == 0) {
            throw std::runtime_error("the program does not read its input");
        } else {
            pump(10);
        }
    }
}

// Send what libvterm has queued (encoded keys, answers to queries). Answers
// that arrive while we write are sent after, in order.
void terminal_session::flush_keys() {
    while (!replies_.empty()) {
        std::string pending;
        // Swapped out before writing, because write_to_program can pump and append to replies_,
        // which would invalidate a view into it.
        pending.swap(replies_);
        write_to_program(pending);
    }
}

void terminal_session::send_bytes(std::string_view bytes) {
    // Keys already queued go first, so raw bytes cannot overtake them.
    flush_keys();
    write_to_program(bytes);
}

void terminal_session::type(std::string_view utf8) {
    for (uint32_t c : code_points(utf8)) vterm_keyboard_unichar(vt_, c, VTERM_MOD_NONE);
    flush_keys();
}

// xterm sends Ctrl with a letter or one of @[\]^_ and space as the C0 byte;
// libvterm 0.1.4 agrees for most letters but sends CSI u for Ctrl+I, J, M, [
// and @, so those go as xterm sends them.
void terminal_session::press(std::string_view key_name) {
    std::string_view name = key_name;
    int mod = take_modifiers(name);
    auto modifiers = static_cast<VTermModifier>(mod);
    VTermKey key = function_key(name);
    if (auto it = key_names().find(name); it != key_names().end()) key = it->second;
    if (key != VTERM_KEY_NONE) {
        vterm_keyboard_key(vt_, key, modifiers);
        flush_keys();
        return;
    }
    std::vector<uint32_t> chars = name == "Space" ? std::vector<uint32_t>{' '} : code_points(name);
    // Whatever is neither a named key nor exactly one code point ends here, such as "Foo" or a
    // misspelt "PageUp".
    if (chars.size() != 1)
        throw std::invalid_argument("unknown key name: " + std::string(key_name));
    uint32_t c = chars[0];
    if ((mod & VTERM_MOD_SHIFT) && c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (mod & VTERM_MOD_CTRL) {
        // Folded back to lower case so that "Ctrl+I", "Ctrl+i" and "Ctrl+Shift+i" all match the
        // list below.
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        // Zero is excluded because strchr would find the string's own terminator.
        if (c < 0x80 && c != 0 && std::strchr(" ijm@[\\]^_", static_cast<int>(c))) {
            std::string bytes = (mod & VTERM_MOD_ALT) ? "\x1b" : "";
            // Keeps the low five bits: 'i' (0x69) gives 0x09, '[' (0x5B) gives 0x1B, '@' (0x40)
            // gives 0. A zero byte is sent like the others, since the string carries its length.
            bytes += static_cast<char>(c == ' ' ? 0 : c & 0x1F);
            send_bytes(bytes);
            return;
        }
    }
    vterm_keyboard_unichar(vt_, c, modifiers);
    flush_keys();
}

// --- waiting ---

bool terminal_session::wait_until(const std::function<bool()>& done, int timeout_ms) {
    auto deadline = after_ms(timeout_ms);
    // Output that has already arrived counts for the first check, and done() is asked before the
    // deadline, so even a timeout of 0 tests the condition once.
    pump(0);
    for (;;) {
        flush_keys();
        if (done()) return true;
        int left = ms_until(deadline);
        if (left == 0) return false;
        // Slices of at most 50 ms, so a condition that does not depend on output, such as the
        // program having ended, is noticed too.
        pump(std::min(left, 50));
    }
}

bool terminal_session::wait_for_text(std::string_view text, int timeout_ms) {
    return wait_until(
        [&] {
            // Rows are searched one at a time, so text that wraps onto the next row is not found.
            for (int n = 1; n <= rows_; ++n)
                if (row(n).find(text) != std::string::npos) return true;
            return false;
        },
        timeout_ms);
}

bool terminal_session::wait_for_row(int n, std::string_view text, int timeout_ms) {
    // The whole row must match. Since row drops trailing blanks, a text that ends in spaces never
    // does.
    return wait_until([&] { return row(n) == text; }, timeout_ms);
}

bool terminal_session::wait_quiet(int quiet_ms, int timeout_ms) {
    auto deadline = after_ms(timeout_ms);
    auto quiet_since = steady::now();
    for (;;) {
        flush_keys();
        int left = ms_until(deadline);
        if (left == 0) return false;
        // The poll may be cut short by the deadline, so the quiet time is measured rather than
        // inferred from it. With quiet_ms 60 and timeout_ms 40 the poll ends after 40 ms, the span
        // is too short, and the next round returns false.
        if (pump(std::min(left, quiet_ms)))
            quiet_since = steady::now();
        else if (steady::now() - quiet_since >= std::chrono::milliseconds(quiet_ms))
            return true;
    }
}

// --- the screen ---

std::string terminal_session::row(int n) const {
    return screen_model_.row(n);
}

std::string terminal_session::screen_text() const {
    std::string text;
    for (int n = 1; n <= rows_; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%2d|", n);
        text += number + row(n) + "\n";
    }
    auto at = cursor();
    text += "cursor " + std::to_string(at.row) + "," + std::to_string(at.column) + "\n";
    return text;
}

cell_position terminal_session::cursor() const {
    return {screen_model_.cursor_row(), screen_model_.cursor_column()};
}

cell_style terminal_session::style_at(int row, int column) const {
    // A position off the screen gives a default style instead of reaching into the model.
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return {};
    const strict_terminal::cell& cell = screen_model_.at(row, column);
    return {cell.reverse, cell.bold, cell.foreground, cell.background};
}

void terminal_session::written_by_another_program(std::string_view bytes) {
    // What the program has already drawn lands first. The foreign bytes then go to both models but
    // not into output_, which holds only what came through the terminal.
    pump(0);
    vterm_input_write(vt_, bytes.data(), bytes.size());
    screen_model_.feed(bytes);
}

std::string terminal_session::screen_truth(const std::vector<std::string>& lines) {
    // Lets pending drawing finish first; otherwise a screen still showing the state before the
    // last keys could be judged. The result is not needed, as the loop below has its own timeout.
    wait_quiet(60);
    // A slow machine may still be on its way: what it shows once it is there
    // counts, and a screen that stays wrong fails after the usual timeout.
    std::string wrong;
    wait_until([&] {
        // Qualified because the member function of the same name hides the free one. Each check
        // overwrites the message, so the caller gets the last one, empty when the screen is right.
        wrong = zeb::test::screen_truth(screen_model_, lines);
        return wrong.empty();
    });
    return wrong;
}

termios terminal_session::modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

} // namespace zeb::test
