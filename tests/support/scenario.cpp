// Reading scenario files and running them on the real program.
#include "scenario.h"

#include "terminal_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zeb::test {

namespace {

// Builds one scenario from lines fed to take() in order; finish() checks the whole and hands it
// over. current_ holds the expected text and is carried from key to key: change lines edit it, and
// each step keeps its own copy. A key with no change line after it therefore expects the same text
// as the key before.
class scenario_reader {
  public:
    explicit scenario_reader(const std::string& path) { s_.path = path; }

    void take(int number, const std::string& line) {
        line_ = number;
        // A blank line ends a block, so an empty line of text within one is written as a lone "|",
        // which gives "" below.
        if (line.empty() || line[0] == '#') {
            block_ = nullptr;
            return;
        }
        if (line[0] == '|') {
            if (!block_) fail("a text line belongs after start or file");
            block_->push_back(line.substr(1));
            // The start block also sets the expected text, so the first key is judged against the
            // file as it was opened.
            if (block_ == &s_.start) current_ = s_.start;
            return;
        }
        block_ = nullptr;
        if (line[0] == '+' || line[0] == '-' || line[0] == '=') return change(line);
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        // Only the one space after the word is dropped: "type  x" with two spaces types " x".
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "start") return start(rest);
        // Change lines return above without this check, but last_step() refuses them while there
        // is no step, and no step can be added before start.
        if (s_.file_name.empty()) fail("the scenario begins with start NAME");
        if (word == "press") return press(rest);
        if (word == "type") return add_step(true, rest);
        if (word == "shows") return shows(rest);
        if (word == "row") return row(rest);
        if (word == "exits") return exits(rest);
        if (word == "file") return file(rest);
        fail("no such line: " + word);
    }

    scenario finish() {
        if (s_.file_name.empty()) fail("no start NAME");
        if (s_.steps.empty()) fail("no key");
        return s_;
    }

  private:
    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error(s_.path + ":" + std::to_string(line_) + ": " + why);
    }

    int number(const std::string& text, int low, int high) const {
        int n = 0;
        const char* end = text.data() + text.size();
        // from_chars stops at the first character that is no digit, so "3x" is caught by at !=
        // end; an empty or overflowing text comes back as an error. A leading plus sign is refused
        // too.
        const auto [at, error] = std::from_chars(text.data(), end, n);
        if (error != std::errc() || at != end || n < low || n > high)
            fail("'" + text + "' is no number from " + std::to_string(low) + " to " +
                 std::to_string(high));
        return n;
    }

    // "N|text": the number and the text.
    std::pair<int, std::string> numbered(const std::string& text, int low, int high) const {
        // The first bar divides, so the text may hold bars itself: "2|a|b" gives 2 and "a|b".
        const std::size_t bar = text.find('|');
        if (bar == std::string::npos) fail("'" + text + "' wants N|text");
        return {number(text.substr(0, bar), low, high), text.substr(bar + 1)};
    }

    // The reference points into s_.steps and holds only until the next add_step(), which may move
    // the steps.
    scenario_step& last_step() {
        if (s_.steps.empty()) fail("no key before this line");
        return s_.steps.back();
    }

    void start(const std::string& name) {
        // A file name that is not empty is also the mark that start has been seen, so a second
        // start fails here.
        if (!s_.file_name.empty() || name.empty()) fail("one start NAME, before every key");
        s_.file_name = name;
        block_ = &s_.start;
    }

    void add_step(bool typed, const std::string& keys) {
        if (keys.empty()) fail("no key named");
        if (!s_.steps.empty() && s_.steps.back().exit_status) fail("a key after the editor ended");
        scenario_step step;
        step.typed = typed;
        step.keys = keys;
        step.line = line_;
        step.text = current_;
        s_.steps.push_back(step);
    }

    // "Right*6 Enter": each key, as often as it says.
    void press(const std::string& names) {
        // "Right*3 Enter" becomes four steps with the same line number and text. Lines that follow
        // attach to the last of them only, so the earlier presses must leave the text as it was. A
        // star always begins a count, so a literal one has to be sent with type.
        std::istringstream words(names);
        std::string name;
        while (words >> name) {
            const std::size_t star = name.find('*');
            const int count =
                star == std::string::npos ? 1 : number(name.substr(star + 1), 1, 1000);
            for (int i = 0; i < count; ++i) add_step(false, name.substr(0, star));
        }
        // A read that finds no more words leaves name alone, so it is empty here only when there
        // was no word at all.
        if (name.empty()) fail("press names no key");
    }

    // +N|text inserts line N, -N deletes it, =N|text replaces it (1-based).
    void change(const std::string& line) {
        // Several change lines after one key apply in order, each counting lines as the one before
        // left them: "-1" twice deletes the first two lines. When no line is left, the range 1 to
        // 0 refuses every deletion and replacement.
        scenario_step& step = last_step();
        const int count = static_cast<int>(current_.size());
        if (line[0] == '-') {
            current_.erase(current_.begin() + number(line.substr(1), 1, count) - 1);
        } else if (line[0] == '+') {
            // One past the last line is allowed, so that an insertion can append: with three
            // lines, "+4|x" adds a fourth.
            const auto [at, text] = numbered(line.substr(1), 1, count + 1);
            current_.insert(current_.begin() + at - 1, text);
        } else {
            const auto [at, text] = numbered(line.substr(1), 1, count);
            current_[static_cast<std::size_t>(at - 1)] = text;
        }
        step.text = current_;
    }

    void shows(const std::string& words) {
        if (words.empty()) fail("shows what?");
        last_step().shows = words;
    }

    void row(const std::string& text) {
        const auto [n, shown] = numbered(text, 1, 100);
        last_step().rows.push_back({n, shown});
    }

    void exits(const std::string& status) { last_step().exit_status = number(status, 0, 255); }

    void file(const std::string& name) {
        if (name.empty()) fail("file NAME");
        // block_ points into the newest element. Adding another file may move the elements, but
        // block_ is set again at once, so it is not left pointing at the old place.
        s_.files.push_back({name, {}});
        block_ = &s_.files.back().lines;
    }

    scenario s_;
    std::vector<std::string> current_;          // the text as it is now
    std::vector<std::string>* block_ = nullptr; // where text lines go
    int line_ = 0;
};

// The last line gets its CR LF as well, and no lines at all give an empty file.
std::string dos_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

} // namespace

scenario parse_scenario(const std::string& text, const std::string& path) {
    scenario_reader reader(path);
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // getline has taken the LF; dropping the CR lets a scenario saved with CR LF line ends
        // read the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        reader.take(number, line);
    }
    return reader.finish();
}

scenario read_scenario(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return parse_scenario(text.str(), path);
}

std::vector<std::string> scenario_files(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".scenario") files.push_back(entry.path().string());
    // A directory is iterated in no promised order; sorting keeps the order the same from run to
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

// A failed ASSERT returns from this function, so no further key goes to an editor that has left
// the script. The files at the end use EXPECT instead, so each one that differs is reported.
void run_scenario(const scenario& s) {
    temp_dir dir;
    dir.write(s.file_name, to_sjis(dos_text(s.start)));
    terminal_session session({.args = {s.file_name}, .directory = dir.path()});
    ASSERT_TRUE(session.wait_for_text("TYPE=F1")) << session.screen_text();
    ASSERT_EQ(session.screen_truth(s.start), "") << "at the start";
    for (const scenario_step& step : s.steps) {
        SCOPED_TRACE(s.path + ":" + std::to_string(step.line) + ": " + step.keys);
        if (step.typed)
            session.type(step.keys);
        else
            session.press(step.keys);
        // An expected exit comes before expected words, and either one replaces the comparison
        // with the whole text. Expected rows are checked after any of the three.
        if (step.exit_status)
            ASSERT_EQ(session.wait_exit(), *step.exit_status) << session.screen_text();
        else if (step.shows)
            ASSERT_TRUE(session.wait_for_text(*step.shows)) << session.screen_text();
        else
            ASSERT_EQ(session.screen_truth(step.text), "");
        for (const expected_row& row : step.rows)
            ASSERT_TRUE(session.wait_for_row(row.row, row.text))
                << "row " << row.row << " is not \"" << row.text << "\"\n"
                << session.screen_text();
    }
    for (const expected_file& file : s.files) {
        // The comparison is of whole files as bytes, repeated until they match or the wait runs
        // out, since the screen may be ready before the file is.
        const std::string bytes = to_sjis(dos_text(file.lines));
        EXPECT_TRUE(session.wait_until([&] { return dir.read(file.name) == bytes; }))
            << file.name << " holds " << testing::PrintToString(dir.read(file.name));
    }
}

} // namespace zeb::test
