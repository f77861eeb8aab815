// tmux driven through its command line: every call is one tmux client.
#include "tmux_terminal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zeb::test {

namespace fs = std::filesystem;

namespace {

// A word for the shell, in single quotes.
std::string shell_word(const std::string& word) {
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
    // added and the word opened again: it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

tmux_terminal::tmux_terminal() {
    char pattern[] = "/tmp/zeb-tmux-XXXXXX";
    // On failure directory_ stays empty and usable_ false, and the destructor then has nothing to
    // end or remove.
    if (!mkdtemp(pattern)) return;
    directory_ = pattern;
    socket_ = directory_ + "/socket"; // removed with the directory
    std::ofstream config(directory_ + "/tmux.conf");
    config << "set -g status off\n"
              "set -g escape-time 0\n"
              "set -g history-limit 100\n"
              "set -g default-terminal xterm-256color\n";
    // Closed here so that the settings are on disk before the first tmux call starts a server that
    // reads them.
    config.close();
    usable_ = std::system("command -v tmux >/dev/null 2>&1") == 0;
    if (usable_) {
        // A first session keeps the server up while panes come and go.
        run("new-session -d -s keep -x 20 -y 5 'exec sleep 600'");
        // run() does not report failure, so finding the session in the list is what proves that
        // the server works.
        usable_ = run("list-sessions -F '#{session_name}'").find("keep") != std::string::npos;
    }
}

tmux_terminal::~tmux_terminal() {
    if (!directory_.empty()) {
        // This must come before the removal: the client reaches the server through the socket in
        // that directory.
        run("kill-server");
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
}

// Returns what the tmux client prints; error text is dropped, and a command that fails to start
// gives an empty string. The arguments go to the shell as they stand, so callers quote each value
// with shell_word.
std::string tmux_terminal::run(const std::string& arguments) {
    // The server, and every pane, takes its own directory as HOME: what a
    // program writes there (an emergency save) goes with it.
    const std::string command = "env -u TMUX HOME=" + shell_word(directory_) +
                                " LC_ALL=C.UTF-8 LANG=C.UTF-8 TERM=xterm-256color "
                                "tmux -S " +
                                shell_word(socket_) + " -f " +
                                shell_word(directory_ + "/tmux.conf") + " " + arguments +
                                " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

void tmux_terminal::show(const std::string& name, int rows, int columns, const std::string& bytes) {
    const std::string file = directory_ + "/" + name + ".bytes";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // pane's cat opens it.
    std::ofstream(file, std::ios::binary) << bytes;
    // The pane's terminal in raw mode first, so that its bytes arrive as
    // they are (no CR added to a line feed, no echo); after them a title,
    // which tells when tmux has taken them all in.
    const std::string script = "stty raw -echo; cat " + shell_word(file) +
                               "; printf '\\033]2;shown\\033\\\\'; exec sleep 600";
    // Two layers of quotes, because two shells read the script: the one popen starts takes off the
    // outer layer, and the one in the pane takes off the inner.
    run("new-session -d -s " + shell_word(name) + " -x " + std::to_string(columns) + " -y " +
        std::to_string(rows) + " " + shell_word("sh -c " + shell_word(script)));
    pending_.push_back(name);
}

void tmux_terminal::settle() {
    // Each pane has up to 10 seconds, asked every 20 ms; one that never shows the title is passed
    // over without an error.
    for (const std::string& name : pending_)
        for (int waited = 0; waited < 10000; waited += 20) {
            if (run("display -p -t " + shell_word(name) + " '#{pane_title}'") == "shown\n") break;
            usleep(20000);
        }
    pending_.clear();
}
void tmux_terminal::start(const std::string& name, int rows, int columns,
                          const std::string& command, const std::string& directory) {
    // The command is not quoted, so it may carry arguments; if the cd fails, it does not run at
    // all. The pane does not join pending_, so settle() does not wait for it.
    const std::string script = "cd " + shell_word(directory) + " && LANG=C.UTF-8 exec " + command;
    run("new-session -d -s " + shell_word(name) + " -x " + std::to_string(columns) + " -y " +
        std::to_string(rows) + " " + shell_word("sh -c " + shell_word(script)));
}

void tmux_terminal::send_keys(const std::string& name, const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        run("send-keys -t " + shell_word(name) + " " + shell_word(key));
}

void tmux_terminal::wait_still(const std::string& name, int timeout_ms) {
    std::vector<std::string> last;
    int last_row = 0, last_column = 0, still = 0;
    for (int waited = 0; waited < timeout_ms && still < 3; waited += 40) {
        usleep(40000);
        std::vector<std::string> now = rows(name);
        int row, column;
        cursor(name, row, column);
        // The first look never matches, since cursor() gives at least 1 and last_row starts at 0.
        // Three matches therefore take four looks, 160 ms of sleep or more, and a change in
        // between starts the count again.
        still = now == last && row == last_row && column == last_column ? still + 1 : 0;
        last = now;
        last_row = row;
        last_column = column;
    }
}

bool tmux_terminal::wait_for(const std::string& name,
                             const std::function<bool(const std::vector<std::string>&)>& done,
                             int timeout_ms) {
    for (int waited = 0;; waited += 20) {
        // Tested before the time limit, so the rows are looked at once even with a timeout of 0.
        if (done(rows(name))) return true;
        if (waited >= timeout_ms) return false;
        usleep(20000);
    }
}

std::vector<std::string> tmux_terminal::rows(const std::string& name) {
    std::istringstream text(run("capture-pane -p -t " + shell_word(name)));
    std::vector<std::string> out;
    for (std::string line; std::getline(text, line);) {
        line.erase(line.find_last_not_of(' ') + 1);
        out.push_back(line);
    }
    return out;
}

void tmux_terminal::cursor(const std::string& name, int& row, int& column) {
    std::istringstream text(
        run("display -p -t " + shell_word(name) + " '#{cursor_y} #{cursor_x}'"));
    // tmux counts from 0, hence the increments below; if it prints nothing, the result is row 1,
    // column 1.
    row = column = 0;
    text >> row >> column;
    ++row;
    ++column;
}

} // namespace zeb::test
