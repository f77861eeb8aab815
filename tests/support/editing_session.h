// The usual end-to-end scene: zeb editing one file, written first as CP932,
// in a fresh directory that is also the working directory.
#pragma once

#include "terminal_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace zeb::test {

inline bool screen_shows(const terminal_session& session, const std::string& text) {
    return session.screen_text().find(text) != std::string::npos;
}

// Open the command prompt, type the line and send it. A prompt still shown
// from the last command goes with that command's repaint, so it is waited
// away first; then ESC is pressed and the fresh prompt awaited, since ESC and
// a letter at once would read as Alt+letter.
inline void send_command(terminal_session& session, const std::string& line) {
    session.wait_until([&] { return !screen_shows(session, "Command name =>"); }, 2000);
    session.press("Esc");
    ASSERT_TRUE(session.wait_for_text("Command name =>")) << session.screen_text();
    session.type(line);
    session.press("Enter");
}

struct editing_session {
    explicit editing_session(const std::string& utf8_text, session_options options = {},
                             const std::string& name = "notes.txt")
        : session((prepare(utf8_text, options, name), options)) {}

    // Open the prompt, type the command line and send it.
    void command(const std::string& line) { send_command(session, line); }
    // True once the screen (the status line, as a rule) shows text.
    bool status(const std::string& text) { return session.wait_for_text(text); }
    // True once the file in dir holds exactly these bytes.
    bool file_becomes(const std::string& name, const std::string& bytes) {
        return session.wait_until([&] { return dir.read(name) == bytes; });
    }
    // "" once the screen tells the truth about this text (UTF-8, CR LF or LF
    // line ends, as the file was written), else what it gets wrong.
    std::string truth(const std::string& utf8_text) {
        std::vector<std::string> lines;
        std::string line;
        for (char c : utf8_text) {
            if (c == '\r') continue;
            if (c != '\n') {
                line += c;
                continue;
            }
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty() || lines.empty()) lines.push_back(line);
        return session.screen_truth(lines);
    }
    // The text rows from screen row 2 on, up to the first blank one.
    std::vector<std::string> text_rows() {
        std::vector<std::string> rows;
        for (int r = 2; r < session.rows() && !session.row(r).empty(); ++r)
            rows.push_back(session.row(r));
        return rows;
    }

    temp_dir dir;
    terminal_session session;

  private:
    void prepare(const std::string& utf8_text, session_options& options, const std::string& name) {
        if (name.find('/') != std::string::npos)
            ::mkdir(dir.path(name.substr(0, name.rfind('/'))).c_str(), 0755);
        dir.write(name, to_sjis(utf8_text));
        options.directory = dir.path();
        options.args = {name};
    }
};

// An x typed at the start of the text, so that the editor has a change to
// keep when it must end: true once the status line shows it.
inline bool type_a_change(editing_session& e) {
    e.session.type("x");
    return e.status("X1 Y0");
}

// Send the editor an ending: the signal, or with 0 the terminal closing (a
// hang-up). Returns the exit status that ending must give.
inline int send_ending(terminal_session& session, int signal_number) {
    if (signal_number == 0) {
        session.hang_up();
        return 128 + SIGHUP;
    }
    ::kill(session.pid(), signal_number);
    return 128 + signal_number;
}

// "line 0" to "line n-1", CR LF each.
inline std::string numbered_lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

} // namespace zeb::test
