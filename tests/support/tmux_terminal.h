// tmux as a second, real terminal for tests: a server on a socket and with a
// configuration of its own (both in a fresh directory), panes that show exactly the bytes given
// (their terminal in raw mode), and the screen and cursor read back. Used to keep the strict
// terminal model honest. The server and every program in its panes get a scratch HOME of
// their own, and the destructor ends every pane's program before anything is removed.
// A test that gives a pane a directory of its own declares that directory before the
// tmux_terminal, so that the program has ended when the directory goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zeb::test {

class tmux_terminal {
  public:
    tmux_terminal();
    ~tmux_terminal();
    tmux_terminal(const tmux_terminal&) = delete;
    tmux_terminal& operator=(const tmux_terminal&) = delete;

    // False when tmux cannot be run here (the tests then skip).
    bool usable() const { return usable_; }
    // A pane of rows x columns named name that is shown these bytes. Panes
    // take the bytes in as tmux gets to them; settle() waits until every
    // pane shown since the last settle() has taken all of its bytes.
    void show(const std::string& name, int rows, int columns, const std::string& bytes);
    void settle();
    // A pane of rows x columns named name that runs a shell command line in
    // directory, in the locale C.UTF-8.
    void start(const std::string& name, int rows, int columns, const std::string& command,
               const std::string& directory);
    // Keys by tmux's names ("Right", "Enter", "Escape", "S-DC"), one after
    // another, each as the terminal sends it.
    void send_keys(const std::string& name, const std::vector<std::string>& keys);
    // Wait until the pane has shown the same screen and cursor for a moment
    // (at most timeout_ms).
    void wait_still(const std::string& name, int timeout_ms = 5000);
    // Wait until the pane's rows satisfy done (at most timeout_ms); whether
    // they did.
    bool wait_for(const std::string& name,
                  const std::function<bool(const std::vector<std::string>&)>& done,
                  int timeout_ms = 5000);
    // What the pane shows: rows with trailing blanks dropped, a wide
    // character once; the cursor 1-based.
    std::vector<std::string> rows(const std::string& name);
    void cursor(const std::string& name, int& row, int& column);

  private:
    std::string run(const std::string& arguments);
    // Kill every pane's program and wait until each has ended.
    void end_panes();
    std::string directory_, socket_, home_;
    std::vector<std::string> pending_; // panes shown bytes since the last settle()
    bool usable_ = false;
};

} // namespace zeb::test
