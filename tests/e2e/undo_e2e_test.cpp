// Undo and redo in the real program, in NOVI and in VI mode: a typed word,
// a kanji, a join, a split, "d 3", "x 5" and "r FILE" taken back and made
// again, with the cursor where it stood, and the screen telling the truth
// after every key.
#include "editing_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeb::test {
namespace {

using text = std::vector<std::string>;

const text start = {"one two", "三四 five", "six", "seven", "eight"};

// A key (as terminal_session::press names it), "'C" to type the character
// C, or ":LINE" at the command prompt; then the text the editor holds, and
// what the status line shows of the cursor when it matters.
struct step {
    std::string action;
    text after;
    std::string cursor = "";
};

std::string dos_text(const text& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

void run_steps(editing_session& e, const std::vector<step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + s.action);
        if (s.action[0] == '\'')
            e.session.type(s.action.substr(1));
        else if (s.action[0] == ':')
            e.command(s.action.substr(1));
        else
            e.session.press(s.action);
        ASSERT_EQ(e.truth(dos_text(s.after)), "");
        if (!s.cursor.empty()) {
            ASSERT_TRUE(e.status(s.cursor)) << e.session.screen_text();
        }
    }
}

std::vector<step> operator+(std::vector<step> a, const std::vector<step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An edit's keys, the edit taken back, made again and taken back once more,
// so that the next edit starts from the text as read.
std::vector<step> undone_and_redone(const std::vector<step>& keys, const std::string& before,
                                    const std::string& after, const std::string& undo,
                                    const std::string& redo) {
    return keys + std::vector<step>{{undo, start, before},
                                    {redo, keys.back().after, after},
                                    {undo, start, before}};
}

text with_line(int index, const std::string& line) {
    text changed = start;
    changed[static_cast<std::size_t>(index)] = line;
    return changed;
}

// The edits of both modes; word is typed letter by letter (upper case in VI
// mode, where lower-case letters are commands).
std::vector<step> edits(const std::string& undo, const std::string& redo, const std::string& word) {
    const text more = {"one two", "more 1", "more 2", "三四 five", "six", "seven", "eight"};
    std::vector<step> typing;
    for (std::size_t n = 1; n <= word.size(); ++n)
        typing.push_back(
            {"'" + word.substr(n - 1, 1), with_line(0, word.substr(0, n) + "one two")});
    return undone_and_redone(typing, "X0 Y0", "X3 Y0", undo, redo) +
           std::vector<step>{{"Down", start}, {"Right", start}} +
           undone_and_redone(
               {{"'日", with_line(1, "三日四 five")}, {"'本", with_line(1, "三日本四 five")}},
               "X2 Y1", "X6 Y1", undo, redo) +
           std::vector<step>{{"Up", start}} + std::vector<step>(5, {"Right", start}) +
           undone_and_redone({{"Del", {"one two三四 five", "six", "seven", "eight"}}}, "X7 Y0",
                             "X7 Y0", undo, redo) +
           std::vector<step>(4, {"Left", start}) +
           undone_and_redone({{"Enter", {"one", " two", "三四 five", "six", "seven", "eight"}}},
                             "X3 Y0", "X0 Y1", undo, redo) +
           undone_and_redone({{":x 5", {"one三四 five", "six", "seven", "eight"}}}, "X3 Y0",
                             "X3 Y0", undo, redo) +
           undone_and_redone({{":d 3", {"seven", "eight"}}}, "X3 Y0", "X3 Y0", undo, redo) +
           undone_and_redone({{":r more.txt", more}}, "X3 Y0", "X3 Y0", undo, redo);
}

TEST(undo, each_edit_taken_back_and_made_again_outside_vi_mode) {
    editing_session e(dos_text(start));
    e.dir.write("more.txt", "more 1\r\nmore 2\r\n");
    ASSERT_TRUE(e.status("TYPE=F1")) << e.session.screen_text();
    run_steps(e, edits("Ctrl+Z", "Ctrl+Y", "ab "));
    // At the prompt, with a count; with nothing left to take back, the bell.
    const text split = {"onex", " two", "三四 five", "six", "seven", "eight"};
    run_steps(e, {{"'x", with_line(0, "onex two")},
                  {"Enter", split},
                  {":u 2", start, "X3 Y0"},
                  {":U 2", split, "X0 Y1"},
                  {":u 2", start, "X3 Y0"}});
    const int bells = e.session.bells();
    run_steps(e, {{"Ctrl+Z", start, "X3 Y0"}});
    EXPECT_TRUE(e.session.wait_until([&] { return e.session.bells() == bells + 1; }));
    EXPECT_TRUE(e.session.wait_quiet());
    EXPECT_EQ(e.session.bells(), bells + 1);
}

TEST(undo, each_edit_taken_back_and_made_again_in_vi_mode) {
    editing_session e(dos_text(start));
    e.dir.write("more.txt", "more 1\r\nmore 2\r\n");
    ASSERT_TRUE(e.status("TYPE=F1")) << e.session.screen_text();
    e.session.press("F2");
    ASSERT_TRUE(e.status("VI")) << e.session.screen_text();
    // u undoes at once, as in vi; Ctrl-Z and Ctrl-Y work here too.
    run_steps(e,
              undone_and_redone({{"x", with_line(0, "ne two")}}, "X0 Y0", "X0 Y0", "u", "Ctrl+Y") +
                  undone_and_redone({{"d", {"三四 five", "six", "seven", "eight"}}}, "X0 Y0",
                                    "X0 Y0", "Ctrl+Z", "Ctrl+Y"));
    run_steps(e, edits("u", "Ctrl+Y", "AB "));
}

} // namespace
} // namespace zeb::test
