// End-to-end scenarios written as data: a start file, keys by name, and
// after each key what the screen shows (the text it must tell the truth
// about, a prompt's words, rows), then the file as written. The format is
// described in tests/e2e/scenarios/README.md; one parameterised test runs
// every file of that folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zeb::test {

// A row the screen must show, 1-based, trailing blanks dropped.
struct expected_row {
    int row;
    std::string text;
};

// One key pressed, or one text typed, and what follows it on the screen.
struct scenario_step {
    bool typed = false;               // text typed a character at a time, else a named key
    std::string keys;                 // the key's name (as terminal_session::press) or the text
    int line = 0;                     // of the scenario file, for messages
    std::vector<std::string> text;    // the text after the step (UTF-8 lines)
    std::optional<std::string> shows; // instead of the truth: words the screen shows
    std::optional<int> exit_status;   // instead of the truth: the editor ends so
    std::vector<expected_row> rows;   // as well
};

struct expected_file {
    std::string name;
    std::vector<std::string> lines; // UTF-8; on disk Shift-JIS, each with CR LF
};

struct scenario {
    std::string path;
    std::string file_name;          // the file the editor opens
    std::vector<std::string> start; // its lines, UTF-8
    std::vector<scenario_step> steps;
    std::vector<expected_file> files; // once every step is done
};

// The scenario in the file at path. Throws std::runtime_error naming the
// file and line of anything it does not understand, so that a mistyped line
// never turns into a check left out.
scenario read_scenario(const std::string& path);

// The same, from the file's text (path only names it in messages).
scenario parse_scenario(const std::string& text, const std::string& path);

// The *.scenario files of a folder, sorted.
std::vector<std::string> scenario_files(const std::string& folder);

// Run it on build/zeb in a fresh directory; every check is a gtest failure.
void run_scenario(const scenario& s);

} // namespace zeb::test
