/*
 * Checks how the bytes of a file become the editor's stored lines: line ends, TABs, NUL bytes, the
 * cut of long lines, and what happens when the file, its name or memory is lacking. Tables of file
 * contents go through read_bytes, which empties the store, writes the bytes to disk, calls
 * read_file and hands back the texts. The store, the position in edit, the settings, the screen
 * and the queue of replies are shared state. A reply must be queued before the read whose message
 * waits for it; an empty queue afterwards shows that the message did wait.
 */
#include "files/read_file.h"

#include "platform/heap.h"
#include "platform/process.h"
#include "scratch_dir.h"
#include "settings/editor_settings.h"
#include "test_editor.h"

#include <cstring>

namespace zeb::test {

class read_file_test : public test_editor {
  protected:
    // True when some screen row holds text.
    bool screen_holds(const std::string& text) const {
        // Rows count from 1. Each row is searched by itself, so a text that runs over from one row
        // to the next is not found.
        for (int row = 1; row <= 25; ++row)
            if (screen.row_bytes(row).find(text) != std::string::npos) return true;
        return false;
    }
    // Read bytes as a file at start-up and give back the stored lines.
    std::vector<std::string> read_bytes(const std::string& bytes) {
        // An emptied store and a position of -1 make this a start-up read each time, so a table
        // can call it row after row. With a current line of 0 or more the new lines would go below
        // that line instead.
        init_line_store();
        edit.current_line = -1;
        edit.window_row = -1;
        make_file("T.TXT", bytes);
        // EXPECT and not ASSERT: the fatal macros return without a value, which does not compile
        // in a function that returns one.
        EXPECT_EQ(read_file("T.TXT"), 0);
        EXPECT_TRUE(store_is_consistent());
        return lines();
    }
    // The same for bytes (whole lines) read in the middle of a file, where
    // the reader holds the lines after them too; the file's other lines are
    // checked and left out.
    std::vector<std::string> read_inside_a_file(const std::string& bytes) {
        // 60 bytes stay below the 78 that a stored line can hold, so the lines around the tested
        // bytes are never cut and count as one each.
        const std::string other(60, 'o');
        std::vector<std::string> got =
            read_bytes("before\r\n" + bytes + other + "\r\n" + other + "\n");
        EXPECT_GE(got.size(), 3u);
        // EXPECT_GE only records a failure and goes on. With fewer than three lines the index
        // size() - 2 or the range in the return below would fall outside the vector.
        if (got.size() < 3) return got;
        EXPECT_EQ(got.front(), "before");
        EXPECT_EQ(got[got.size() - 2], other);
        EXPECT_EQ(got.back(), other);
        // One line goes in front and two behind: a result of "before", "x", other, other gives
        // back just "x".
        return {got.begin() + 1, got.end() - 2};
    }
    scratch_dir dir;
};

namespace {
// n must not be negative, since it is converted to an unsigned length. 0 gives an empty string,
// which the filler of the buffer edge test relies on.
std::string repeat(char byte, int n) {
    return std::string(n, byte);
}
// n counts pairs, not bytes: 36 pairs are 72 bytes.
std::string repeat_pair(const std::string& pair, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += pair;
    return text;
}
} // namespace

using texts = std::vector<std::string>;

// A stored line holds at most 78 bytes of text, and a two-byte character is never split. The cut
// falls after 78 bytes, or after 77 when the 78th would be the first byte of a pair. Positions in
// the row names count from 0, so "at 77" is the 78th byte.
TEST_F(read_file_test, file_bytes_become_lines) {
    const std::string k = "\x82\xA0";
    struct row {
        const char* what;
        std::string bytes;
        // The texts as lines() gives them, without the LF that a stored line ends with.
        texts expected;
    } rows[] = {
        {"LF line ends", "one\ntwo\n", {"one", "two"}},
        {"CR LF line ends", "one\r\ntwo\r\n", {"one", "two"}},
        {"a CR anywhere is dropped", "o\rne\n", {"one"}},
        {"Ctrl-Z ends the file", "one\ntw\x1Ao\nthree\n", {"one", "tw"}},
        {"a last line without LF", "one\nabc", {"one", "abc"}},
        {"an empty line inside", "a\n\nb\n", {"a", "", "b"}},
        {"an empty file", "", {""}},
        {"200 bytes: 78, 78 and 44",
         repeat('x', 200) + "\n",
         {repeat('x', 78), repeat('x', 78), repeat('x', 44)}},
        {"a pair at 77-78 starts the next line",
         repeat('x', 77) + k + repeat('y', 21) + "\n",
         {repeat('x', 77), k + repeat('y', 21)}},
        {"exactly 78 bytes", repeat('x', 78) + "\n", {repeat('x', 78)}},
        {"79 bytes", repeat('x', 79) + "\n", {repeat('x', 78), "x"}},
        {"a lone first byte at 77 goes down",
         repeat('x', 77) + "\x82\n",
         {repeat('x', 77), "\x82"}},
        {"a lone first byte at 77 keeps its line end",
         repeat('x', 77) + "\x82\nz\n",
         {repeat('x', 77), "\x82", "z"}},
        {"TAB is four spaces", "\ta\t\n", {"    a    "}},
        {"20 TABs: 78 spaces, and the 2 beyond below",
         repeat('\t', 20) + "\n",
         {repeat(' ', 78), "  "}},
        {"text after TABs that pass 78 bytes",
         repeat('\t', 19) + "abcdef\nz\n",
         {repeat(' ', 76) + "ab", "cdef", "z"}},
        {"TABs that bring a pair to the cut",
         repeat('\t', 19) + "a" + k + "b\n",
         {repeat(' ', 76) + "a", k + "b"}},
        {"a long line of TABs and text",
         repeat('\t', 40) + "end",
         {repeat(' ', 78), repeat(' ', 78), "    end"}},
        // A line with a TAB is cut after its expansion, as the same bytes
        // without the TAB would be: 78 bytes, then the rest whole.
        {"a TAB and 80 letters",
         "\t" + repeat('x', 80) + "\n",
         {"    " + repeat('x', 74), "xxxxxx"}},
        {"76 letters, a TAB and a word",
         repeat('u', 76) + "\tEND\n",
         {repeat('u', 76) + "  ", "  END"}},
        {"a TAB line cut inside a kanji keeps 77 bytes",
         "\ta" + repeat_pair(k, 40) + "\n",
         {"    a" + repeat_pair(k, 36), repeat_pair(k, 4)}},
        {"a TAB line of 200 bytes",
         "\t" + repeat('x', 199) + "\n",
         {"    " + repeat('x', 74), repeat('x', 78), repeat('x', 47)}},
    };
    // Two rows traced: 77 x and a pair would put the pair on bytes 78 and 79, so the cut comes
    // after 77 and the second line has 2 + 21 bytes. A TAB, "a" and 40 pairs begin with 5 bytes;
    // 36 pairs bring that to 77, the next would be split, and 4 pairs go down.
    for (const row& r : rows) {
        EXPECT_EQ(read_bytes(r.bytes), r.expected) << r.what;
        // However many lines were read or cut, the first one is current after a start-up read.
        EXPECT_EQ(edit.current_line, 0) << r.what;
    }
}

// The expanded piece is cut at 78 bytes. text gets an LF in any case, while rest ends as the piece
// did: with an LF if the piece had one, without if not. For 75 x, a TAB and "q" that is 75 + 4 + 1
// = 80 bytes, so three of the spaces fit and one goes into rest with the "q".
TEST_F(read_file_test, expand_tabs_hands_back_what_does_not_fit) {
    struct row {
        std::string piece, text, rest;
    } rows[] = {
        {"abc\n", "abc\n", ""},
        {"abc", "abc\n", ""},
        {"\t\n", "    \n", ""},
        {repeat('\t', 20) + "\n", repeat(' ', 78) + "\n", "  \n"},
        {repeat('x', 75) + "\tq", repeat('x', 75) + "   \n", " q"},
    };
    for (const row& r : rows) {
        char text[line_text_size] = {};
        // Left unset on purpose of the check: where nothing is left over, expand_tabs itself has
        // to store the empty string that is compared below.
        char rest[expansion_size];
        expand_tabs(r.piece.c_str(), text, rest);
        EXPECT_EQ(std::string(text), r.text);
        EXPECT_EQ(std::string(rest), r.rest);
    }
}

TEST_F(read_file_test, the_first_read_shows_the_name_and_makes_line_0_current) {
    EXPECT_EQ(read_bytes("one\ntwo\n"), (texts{"one", "two"}));
    EXPECT_EQ(edit.current_node, store.top_sentinel->down);
    EXPECT_EQ(edit.window_row, 0);
    EXPECT_TRUE(screen_holds(" Zeb File T.TXT Reading ..."));
}

TEST_F(read_file_test, a_later_read_goes_below_the_current_line_and_leaves_the_position) {
    texts ten;
    for (int i = 0; i < 10; ++i) ten.push_back("line " + std::to_string(i));
    load_lines(ten);
    go_to_line(5, 2);
    // The pointer is kept to see that the read links new nodes around this one and does not
    // replace it.
    line_node* line5 = edit.current_node;
    make_file("IN.TXT", "a\nb\n");
    EXPECT_EQ(read_file("IN.TXT"), 0);
    texts expected = ten;
    expected.insert(expected.begin() + 6, {"a", "b"});
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(edit.current_line, 5);
    EXPECT_EQ(edit.current_node, line5);
    EXPECT_EQ(edit.cursor_col, 2);
    EXPECT_EQ(edit.window_row, 5);
    EXPECT_TRUE(store_is_consistent());
}

TEST_F(read_file_test, a_missing_file_at_start_up_leaves_one_empty_line) {
    // Stands for the Return key at the message. The check for an empty queue below fails if the
    // message did not wait for it.
    reply("");
    EXPECT_EQ(read_file("NONE.TXT"), 0);
    EXPECT_EQ(screen.row_trimmed(2), "file name not found !");
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(lines(), (texts{""}));
    EXPECT_EQ(edit.current_line, 0);
    EXPECT_TRUE(store_is_consistent());
}

TEST_F(read_file_test, an_empty_name_asks_for_one_for_this_read_only) {
    // A name already in the settings shows two things: the empty argument does not fall back on
    // it, and the name typed at the prompt does not replace it.
    std::strcpy(settings.file_name, "MAIN.TXT");
    make_file("OTHER.TXT", "other\n");
    reply("OTHER.TXT");
    EXPECT_EQ(read_file(""), 0);
    // The prompt is 28 bytes long with its last space; what follows it on the row is not compared.
    EXPECT_EQ(screen.row_bytes(2).substr(0, 28), "read_file disk file name => ");
    EXPECT_EQ(lines(), (texts{"other"}));
    EXPECT_STREQ(settings.file_name, "MAIN.TXT");
}

TEST_F(read_file_test, the_line_limit_stops_the_read_one_line_past_it) {
    settings.max_lines = 3;
    std::string bytes;
    for (int i = 0; i < 10; ++i) bytes += "line " + std::to_string(i) + "\n";
    reply("");
    EXPECT_EQ(read_bytes(bytes), (texts{"line 0", "line 1", "line 2", "line 3"}));
    EXPECT_TRUE(screen_holds("buf limit over !! ok?"));
    EXPECT_TRUE(replies.empty());
}

TEST_F(read_file_test, reading_keeps_its_reserve_of_free_memory) {
    // Room for the sentinels, two lines and the reserve: the third line fails.
    init_line_store();
    edit.current_line = -1;
    // Set after init_line_store, so the two records go to "a" and "b". A record for "c" would have
    // to come out of read_reserve, and the read stops there with what it has.
    heap_set_budget(2 * sizeof(line_node) + read_reserve);
    make_file("T.TXT", "a\nb\nc\nd\n");
    reply("");
    EXPECT_EQ(read_file("T.TXT"), 0);
    EXPECT_EQ(lines(), (texts{"a", "b"}));
    EXPECT_TRUE(screen_holds("*** LINE NO=2 ***"));
    // Yellow goes with a read that ends early but keeps its lines and returns 0; the test below
    // expects red where the result is -1.
    EXPECT_EQ(screen.colour_at(3, 2), text_colour::yellow);
    EXPECT_TRUE(replies.empty());
    EXPECT_TRUE(store_is_consistent());
}

// The verdict goes back to start-up, which ends the editor.
TEST_F(read_file_test, no_record_for_the_line_of_an_empty_buffer_is_told_and_returned) {
    // With no budget at all, even the single empty line that a missing file leaves behind cannot
    // be made. Two replies are queued because two messages wait: one for the file, one for the
    // memory.
    heap_set_budget(0);
    reply("");
    reply("");
    EXPECT_EQ(read_file("NONE.TXT"), -1);
    EXPECT_EQ(store.line_count, 0);
    EXPECT_EQ(screen.colour_at(3, 2), text_colour::red);
    EXPECT_TRUE(replies.empty());
}

TEST_F(read_file_test, nul_bytes_are_kept_as_a_stand_in_and_the_user_is_told) {
    reply("");
    // The length 6 is given because a string built from the literal alone would end at its first
    // NUL. In the expected text the literal is split after \x7F, since "b" is a hex digit and
    // would be read as part of the escape.
    EXPECT_EQ(read_bytes(std::string("a\0b\n\0\n", 6)), (texts{"a\x7F"
                                                               "b",
                                                               "\x7F"}));
    // The message counts over the whole file: one NUL in each of the two lines.
    EXPECT_TRUE(screen_holds("NUL code in file: 2 byte(s) read as 0x7F !! ok?"));
    EXPECT_TRUE(replies.empty());
}

// A byte such as 0x82 can be the first or the second of a pair, so the byte at the cut cannot be
// judged alone. In the first row two possible first bytes stand before 0x82 at 77: they pair up,
// so 0x82 begins a pair and goes down. In the second row one stands before it, so 0x82 completes
// that pair and the line keeps 78 bytes.
TEST_F(read_file_test, a_pair_at_the_cut_is_told_by_the_run_of_possible_first_bytes_before_it) {
    const std::string k = "\x82\xA0", lead = "\x88", both = "\x88\x9F"; // 0x9F may begin a pair
    struct row {
        const char* what;
        std::string bytes;
        texts expected;
    } rows[] = {
        {"an even run: the pair at 77-78 goes down",
         repeat('x', 75) + both + k + "yz\n",
         {repeat('x', 75) + both, k + "yz"}},
        {"an odd run: byte 77 is a second byte",
         repeat('x', 76) + "\x82\x82" + "yz\n",
         {repeat('x', 76) + "\x82\x82", "yz"}},
        {"an odd run from the line's start",
         "x" + repeat(lead[0], 78) + "\n",
         {"x" + repeat(lead[0], 76), lead + lead}},
        {"an even run from the line's start",
         repeat(lead[0], 79) + "\n",
         {repeat(lead[0], 78), lead}},
        {"a lone first byte after an even run keeps its line end",
         repeat('x', 75) + both + "\x82\nz\n",
         {repeat('x', 75) + both, "\x82", "z"}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(read_bytes(r.bytes), r.expected) << r.what;
        // The same expected texts must come out whether the bytes end the file or have other lines
        // behind them.
        EXPECT_EQ(read_inside_a_file(r.bytes), r.expected) << r.what << ", inside a file";
    }
}

// Each row ends in LF, as read_inside_a_file needs: without it the last text would run into the
// line of o's behind it. For the same reason Ctrl-Z, which ends the file, has no row here.
TEST_F(read_file_test, lines_in_the_middle_of_a_file_are_stored_as_at_its_end) {
    const std::string k = "\x82\xA0";
    struct row {
        const char* what;
        std::string bytes;
        texts expected;
    } rows[] = {
        {"LF and CR LF lines", "one\ntwo\r\n", {"one", "two"}},
        {"empty lines", "\n\r\n\n", {"", "", ""}},
        {"77 bytes", repeat('x', 77) + "\r\n", {repeat('x', 77)}},
        {"78 bytes", repeat('x', 78) + "\r\n", {repeat('x', 78)}},
        {"79 bytes", repeat('x', 79) + "\n", {repeat('x', 78), "x"}},
        {"a lone first byte at 77 goes down",
         repeat('x', 77) + "\x82\r\n",
         {repeat('x', 77), "\x82"}},
        {"a pair at 77-78", repeat('x', 77) + k + "y\n", {repeat('x', 77), k + "y"}},
        {"a pair at 76-77", repeat('x', 76) + k + "\n", {repeat('x', 76) + k}},
        {"a lone CR", "a\rb\r\n", {"ab"}},
        {"CR CR LF", "ab\r\r\n", {"ab"}},
        {"TABs", "\ta\t\r\n", {"    a    "}},
        {"20 TABs", repeat('\t', 20) + "\n", {repeat(' ', 78), "  "}},
        {"other control bytes are text", "\x1B[m\x01\r\n", {"\x1B[m\x01"}},
        {"high bytes and DEL", "\x7F\xFF\xFD" + k + "\n", {"\x7F\xFF\xFD" + k}},
    };
    for (const row& r : rows) EXPECT_EQ(read_inside_a_file(r.bytes), r.expected) << r.what;
    screen.clear_window(); // the messages of the reads so far
    reply("");
    EXPECT_EQ(read_inside_a_file(std::string("a\0b\r\n", 5)), (texts{"a\x7F"
                                                                     "b"}));
    EXPECT_TRUE(screen_holds("NUL code in file: 1 byte(s) read as 0x7F !! ok?"));
}

// Puts line ends, pairs and special bytes across the end of the reader's buffer, where a byte and
// the one after it arrive in different fills.
TEST_F(read_file_test, lines_on_the_edge_of_the_read_buffer) {
    constexpr std::size_t edge = 65536; // the reader's buffer
    struct row {
        const char* what;
        // With 3 for "xy", CR, LF the bytes x, y and CR take the last three places, 65533 to
        // 65535, and LF is the first byte of the next fill.
        std::size_t before_edge; // bytes of the row before the edge
        std::string bytes;
        texts expected;
    } rows[] = {
        {"CR last in the buffer, LF first in the next", 3, "xy\r\nnext\r\n", {"xy", "next"}},
        {"LF last in the buffer", 4, "xyz\nnext\r\n", {"xyz", "next"}},
        {"CR LF last in the buffer", 5, "xyz\r\nnext\n", {"xyz", "next"}},
        {"a lone CR last in the buffer", 3, "ab\rcd\r\n", {"abcd"}},
        {"lines in the buffer's last 80 bytes",
         40,
         repeat('x', 30) + "\r\n" + repeat('y', 20) + "\r\nz\r\n",
         {repeat('x', 30), repeat('y', 20), "z"}},
        {"a TAB last in the buffer", 3, "ab\tcd\r\n", {"ab    cd"}},
        {"a NUL last in the buffer", 1, std::string("\0z\r\n", 4), {"\x7Fz"}},
        {"a pair across the edge at the cut",
         78,
         repeat('x', 77) + "\x82\xA0" + "yz\r\n",
         {repeat('x', 77), "\x82\xA0yz"}},
        {"Ctrl-Z last in the buffer",
         1,
         "\x1A"
         "gone\r\n",
         {}},
    };
    for (const row& r : rows) {
        // Lines of 60 bytes and CR LF up to the row, after one line that
        // makes the row begin where it should.
        const std::size_t filler = edge - r.before_edge;
        // A filler line is 60 bytes and CR LF, 62 in all, and the first line takes up the
        // remainder. For 3 bytes before the edge the filler is 65533 = 1056 * 62 + 61, so the
        // first line is 59 b's and CR LF.
        const std::size_t first = filler % 62;
        // A remainder of 1 has no room for CR LF and becomes a single LF, which reads as one empty
        // line; this happens where 1 byte stands before the edge. A remainder of 0 would need no
        // first line.
        std::string bytes = first >= 2 ? repeat('b', static_cast<int>(first - 2)) + "\r\n"
                                       : repeat('\n', static_cast<int>(first));
        texts expected(first > 0 ? 1 : 0,
                       repeat('b', first >= 2 ? static_cast<int>(first - 2) : 0));
        while (bytes.size() < filler) {
            bytes += repeat('a', 60) + "\r\n";
            expected.push_back(repeat('a', 60));
        }
        // Fatal, because with a filler of another length the row would miss the edge and could
        // pass without testing it.
        ASSERT_EQ(bytes.size(), filler) << r.what;
        bytes += r.bytes;
        expected.insert(expected.end(), r.expected.begin(), r.expected.end());
        // The filler alone is more than a thousand lines, so the limit is raised to keep it from
        // ending the read.
        settings.max_lines = max_store_lines;
        reply("");
        EXPECT_EQ(read_bytes(bytes), expected) << r.what;
        // Only the row with the NUL brings up a message that takes the reply. In the other rows it
        // is left over and must not pile up for the next read.
        replies.clear();
    }
}

} // namespace zeb::test
