// Typing as Japanese users type, and the prompts' line editor: characters
// Unicode writes two ways, another locale's charset, keys a terminal cannot
// send, a reply kept in view and edited, cancel and recall, small screens,
// and where the error messages go.
#include "editing_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zeb::test {

namespace {

// The columns before the panel (1 to 34), as a row shows them.
std::string beside_panel(const std::string& left) {
    return left + std::string(34 - left.size(), ' ');
}

// Open the command prompt and wait for it.
void open_prompt(terminal_session& s) {
    s.wait_until([&] { return !screen_shows(s, "Command name =>"); }, 2000);
    s.press("Esc");
    ASSERT_TRUE(s.wait_for_text("Command name =>")) << s.screen_text();
}

} // namespace

TEST(typing_e2e, characters_unicode_writes_two_ways_are_stored_as_their_cp932_codes) {
    editing_session e("end\r\n");
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    const int bells_before = e.session.bells();
    e.session.type("10時〜12時−‖¢£¬—");
    e.session.type("あア亜ｶﾞα№");
    e.session.type("¥‾é"); // no CP932 form here: the bell, nothing stored
    e.session.type("x");
    ASSERT_TRUE(e.status("X35 Y0")) << e.session.screen_text();
    EXPECT_EQ(e.session.bells() - bells_before, 3);
    e.command("E");
    EXPECT_EQ(e.session.wait_exit(), 0);
    const std::string seven = "\x81\x60\x81\x7c\x81\x61\x81\x91\x81\x92\x81\xca\x81\x5c";
    EXPECT_EQ(e.dir.read("notes.txt"), "10" + to_sjis("時") + "\x81\x60" + "12" + to_sjis("時") +
                                           seven.substr(2) + to_sjis("あア亜ｶﾞα№") + "xend\r\n");
}

TEST(typing_e2e, a_file_name_typed_in_the_other_form_is_refused_at_the_prompt) {
    editing_session e("abc\r\n");
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    // On the command line: refused with a message, nothing written.
    e.command("w 〜x.txt");
    ASSERT_TRUE(
        e.session.wait_for_row(1, " File name would not be the name typed; not used. Return"))
        << e.session.screen_text();
    e.session.press("Enter");
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    // At the name prompt: told, and the reply stays to be edited.
    e.command("w");
    ASSERT_TRUE(e.session.wait_for_text("write_file DISK file name =>")) << e.session.screen_text();
    e.session.type("〜y.txt");
    e.session.press("Enter");
    ASSERT_TRUE(
        e.session.wait_for_row(2, "write_file DISK file name => <- not the name typed; edit it"))
        << e.session.screen_text();
    e.session.press("Home");
    e.session.press("Del");
    e.session.type("～"); // the full-width tilde is its own form
    ASSERT_TRUE(e.session.wait_for_row(2, "write_file DISK file name => ～y.txt"))
        << e.session.screen_text();
    e.session.press("Enter");
    EXPECT_TRUE(e.file_becomes("～y.txt", "abc\r\n")) << e.session.screen_text();
    EXPECT_FALSE(e.dir.read("〜x.txt") || e.dir.read("～x.txt") || e.dir.read("〜y.txt"));
}

// An EUC-JP locale made in locales with localedef; false when it cannot be
// made here.
bool euc_jp_locale(const temp_dir& locales, session_options& options) {
    const std::string make =
        "localedef -i ja_JP -f EUC-JP '" + locales.path("ja_JP.eucJP") + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return false;
    options.env = {{"LANG", "ja_JP.eucJP"}, {"LOCPATH", locales.path()}};
    return true;
}

// An EUC-JP terminal (GNU screen with defencoding eucJP, a luit) is sent
// the EUC-JP code of every JIS X 0208 character, the ones Unicode writes
// two ways included, and keys typed there in its charset store the same
// characters. Only what EUC-JP has no code for (NEC row 13 here) is the
// geta mark.
TEST(typing_e2e, a_euc_jp_locale_shows_and_types_its_own_charset) {
    temp_dir locales;
    session_options options;
    if (!euc_jp_locale(locales, options))
        GTEST_SKIP() << "localedef cannot make ja_JP.eucJP here (its sources: package locales)";
    editing_session e("A－∥￠￡￢～Z①\r\nend\r\n", options);
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    e.session.wait_quiet();
    const std::string& sent = e.session.output();
    for (const char* code :
         {"\xa1\xdd", "\xa1\xc2", "\xa1\xf1", "\xa1\xf2", "\xa2\xcc", "\xa1\xc1"})
        EXPECT_NE(sent.find(code), std::string::npos) << testing::PrintToString(std::string(code));
    EXPECT_NE(sent.find("\xa2\xae"), std::string::npos) << "the geta mark for ①";
    EXPECT_EQ(sent.find("\xa2\xae", sent.find("\xa2\xae") + 2), std::string::npos) << "only for ①";
    EXPECT_EQ(sent.find('\x8f'), std::string::npos) << "no JIS X 0212 code";
    e.session.press("Down");
    e.session.send_bytes("\xb4\xc1\xa1\xc1\x8e\xb1"
                         "a"                                          // 漢 〜 half-width ｱ a
                         "\xa1\xdd\xa1\xc2\xa1\xf1\xa1\xf2\xa2\xcc"); // − ‖ ¢ £ ¬
    ASSERT_TRUE(e.status("X16 Y1")) << e.session.screen_text();
    e.command("E");
    EXPECT_EQ(e.session.wait_exit(), 0);
    const std::string six = "\x81\x7c\x81\x61\x81\x91\x81\x92\x81\xca";
    EXPECT_EQ(e.dir.read("notes.txt"),
              "A" + six + "\x81\x60Z\x87\x40\r\n" + "\x8a\xbf\x81\x60\xb1" + "a" + six + "end\r\n");
}

TEST(typing_e2e, ctrl_and_alt_function_keys_do_nothing_in_either_mode) {
    editing_session e("abc\r\n");
    ASSERT_TRUE(e.status("X0 Y0 NOVI")) << e.session.screen_text();
    for (const char* mode : {"NOVI", "VI"}) {
        SCOPED_TRACE(mode);
        if (std::string(mode) == "VI") {
            e.session.press("F2");
            ASSERT_TRUE(e.status("X0 Y0 VI")) << e.session.screen_text();
        }
        for (int n = 1; n <= 12; ++n) e.session.press("Ctrl+F" + std::to_string(n));
        for (int n = 1; n <= 10; ++n) e.session.press("Alt+F" + std::to_string(n));
        e.session.wait_quiet(200);
        EXPECT_EQ(e.text_rows(), std::vector<std::string>{"abc"}) << e.session.screen_text();
        EXPECT_TRUE(screen_shows(e.session, "X0 Y0 " + std::string(mode) + " "))
            << e.session.screen_text();
    }
}

TEST(prompts_e2e, a_long_reply_scrolls_sideways_with_the_cursor_after_it) {
    editing_session e("x\r\n");
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    open_prompt(e.session);
    const std::string prompt = beside_panel("x") + "   Command name =>";
    e.session.type("w sub/dir/name_of_file.txt");
    // The reply starts in column 53; 16 columns to the panel's edge hold the
    // last 15 characters and the cursor.
    ASSERT_TRUE(e.session.wait_for_row(2, prompt + "ame_of_file.txt")) << e.session.screen_text();
    EXPECT_EQ(e.session.cursor().column, 68);
    e.session.press("Home");
    ASSERT_TRUE(e.session.wait_for_row(2, prompt + "w sub/dir/name_o")) << e.session.screen_text();
    EXPECT_EQ(e.session.cursor().column, 53);
    e.session.press("End");
    for (int i = 0; i < 4; ++i) e.session.press("Backspace");
    ASSERT_TRUE(e.session.wait_for_row(2, prompt + "ir/name_of_file")) << e.session.screen_text();
    // Kanji scroll whole: the view never starts or ends on half of one.
    e.session.press("Ctrl+U");
    e.session.type("/漢字漢字漢字漢字漢字");
    ASSERT_TRUE(e.session.wait_for_row(2, prompt + "字漢字漢字漢字")) << e.session.screen_text();
    e.session.press("Home");
    ASSERT_TRUE(e.session.wait_for_row(2, prompt + "/漢字漢字漢字漢")) << e.session.screen_text();
    e.session.press("Ctrl+U");
    e.session.type("j0");
    e.session.press("Enter");
    EXPECT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
}

TEST(prompts_e2e, esc_ctrl_c_and_ctrl_g_cancel_and_the_command_does_nothing) {
    editing_session e("one\r\ntwo\r\n");
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    // At the command prompt: the prompt and panel go, nothing is run.
    open_prompt(e.session);
    e.session.type("d");
    e.session.press("Esc");
    ASSERT_TRUE(e.session.wait_for_row(3, "two")) << e.session.screen_text();
    EXPECT_EQ(e.text_rows(), (std::vector<std::string>{"one", "two"}));
    // At the search prompt: no search, and none remembered for "!".
    e.command("/");
    ASSERT_TRUE(e.session.wait_for_text("SRECH CHAR => ?")) << e.session.screen_text();
    e.session.type("two");
    e.session.press("Ctrl+G");
    ASSERT_TRUE(e.session.wait_until([&] { return !screen_shows(e.session, "SRECH"); }))
        << e.session.screen_text();
    EXPECT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    e.command("!");
    e.session.wait_quiet(200);
    EXPECT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    // At the ring prompt: a cancel puts nothing, where an empty reply puts slot 0.
    e.command("y");
    ASSERT_TRUE(e.session.wait_for_row(2, "one")) << e.session.screen_text();
    e.command("p");
    ASSERT_TRUE(e.session.wait_for_text("WHICH NO DO YOU PEAST")) << e.session.screen_text();
    e.session.press("Ctrl+C");
    ASSERT_TRUE(e.session.wait_until([&] { return !screen_shows(e.session, "PEAST"); }))
        << e.session.screen_text();
    EXPECT_EQ(e.text_rows(), (std::vector<std::string>{"one", "two"}));
    e.command("p");
    ASSERT_TRUE(e.session.wait_for_text("WHICH NO DO YOU PEAST")) << e.session.screen_text();
    e.session.press("Enter");
    ASSERT_TRUE(e.session.wait_for_row(4, "two")) << e.session.screen_text();
    // At the name prompt: nothing written, no message.
    e.command("w");
    ASSERT_TRUE(e.session.wait_for_text("write_file DISK file name =>")) << e.session.screen_text();
    e.session.type("other.txt");
    e.session.press("Esc");
    ASSERT_TRUE(e.session.wait_until([&] { return !screen_shows(e.session, "write_file"); }))
        << e.session.screen_text();
    EXPECT_FALSE(e.dir.read("other.txt"));
    // quit y/[n]: a cancel is no.
    e.command("q");
    ASSERT_TRUE(e.session.wait_for_row(1, "quit y/[n]")) << e.session.screen_text();
    e.session.type("y");
    e.session.press("Ctrl+C");
    ASSERT_TRUE(e.session.wait_until([&] { return !screen_shows(e.session, "quit"); }))
        << e.session.screen_text();
    EXPECT_TRUE(e.status("X0 Y1")) << e.session.screen_text();
    EXPECT_TRUE(e.session.running());
}

TEST(prompts_e2e, up_and_down_recall_earlier_replies_of_the_same_prompt) {
    editing_session e(numbered_lines(10));
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    e.command("j");
    ASSERT_TRUE(e.session.wait_for_text("JUMP No => ?")) << e.session.screen_text();
    e.session.type("7");
    e.session.press("Enter");
    ASSERT_TRUE(e.status("Y7")) << e.session.screen_text();
    e.command("j0");
    ASSERT_TRUE(e.status("Y0")) << e.session.screen_text();
    // The jump prompt recalls 7 (not the command line j0); it can be edited.
    e.command("j");
    ASSERT_TRUE(e.session.wait_for_text("JUMP No => ?")) << e.session.screen_text();
    e.session.press("Up");
    ASSERT_TRUE(e.session.wait_for_row(2, "JUMP No => ?7")) << e.session.screen_text();
    e.session.press("Up"); // nothing older: the bell
    e.session.press("Backspace");
    e.session.type("5");
    e.session.press("Enter");
    ASSERT_TRUE(e.status("Y5")) << e.session.screen_text();
    // The command prompt has its own, newest first: j, j0 (j once).
    open_prompt(e.session);
    e.session.press("Up");
    e.session.press("Up");
    e.session.press("Down");
    ASSERT_TRUE(e.session.wait_for_row(2, beside_panel("line 0") + "   Command name =>j"))
        << e.session.screen_text();
    e.session.press("Up");
    ASSERT_TRUE(e.session.wait_for_text("Command name =>j0")) << e.session.screen_text();
    e.session.press("Enter");
    EXPECT_TRUE(e.status("Y0")) << e.session.screen_text();
}

TEST(prompts_e2e, a_paste_fills_the_reply_to_its_line_end_and_the_limit_rings) {
    editing_session e(numbered_lines(5));
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    open_prompt(e.session);
    e.session.send_bytes("j3\rab"); // the rest of a paste is typed ahead
    ASSERT_TRUE(e.session.wait_for_row(5, "abline 3")) << e.session.screen_text();
    EXPECT_TRUE(e.status("X2 Y3")) << e.session.screen_text();
    // 63 bytes of command line; the 64th rings the bell and is not taken.
    open_prompt(e.session);
    const int bells = e.session.bells();
    e.session.type("/" + std::string(64, 'x'));
    ASSERT_TRUE(e.session.wait_until([&] { return e.session.bells() - bells == 2; }))
        << e.session.bells() - bells;
    e.session.press("Esc");
    EXPECT_TRUE(e.session.wait_until([&] { return !screen_shows(e.session, "Command name"); }));
}

TEST(prompts_e2e, small_screens_show_the_prompt_without_the_help_panel) {
    struct {
        int rows, columns;
        bool panel;
    } sizes[] = {{12, 60, false}, {25, 40, false}, {20, 80, false}, {21, 69, true}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows);
        session_options options;
        options.rows = size.rows;
        options.columns = size.columns;
        editing_session e("first\r\nsecond\r\n", options);
        ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
        open_prompt(e.session);
        if (size.panel) {
            EXPECT_TRUE(e.session.wait_for_row(21, std::string(34, ' ') +
                                                       " *------------------------------*"))
                << e.session.screen_text();
            continue;
        }
        ASSERT_TRUE(e.session.wait_for_row(2, "   Command name =>")) << e.session.screen_text();
        EXPECT_EQ(e.session.row(3), "second");
        EXPECT_FALSE(screen_shows(e.session, "*---")) << e.session.screen_text();
        EXPECT_EQ(e.session.cursor().column, 19);
        // 42 characters: beyond the row's room at 40 and 60 columns, where
        // the reply scrolls sideways within the row, the cursor after it.
        e.session.type("j" + std::string(40, ' ') + "1");
        ASSERT_TRUE(e.session.wait_until([&] { return e.session.row(2).back() == '1'; }))
            << e.session.screen_text();
        EXPECT_EQ(e.session.cursor().column, std::min(19 + 42, size.columns));
        EXPECT_EQ(e.session.row(2).substr(0, 18), "   Command name =>");
        e.session.press("Enter");
        EXPECT_TRUE(e.status("Y1")) << e.session.screen_text();
        // Prompts the text paints on row 1 stay there.
        e.command("q");
        EXPECT_TRUE(e.session.wait_for_row(1, "quit y/[n]")) << e.session.screen_text();
        e.session.press("Enter");
    }
}

TEST(prompts_e2e, a_short_screen_lists_the_ring_slots_that_fit_and_keeps_its_last_row_blank) {
    session_options options;
    options.rows = 12;
    options.columns = 60;
    editing_session e("one\r\ntwo\r\nthree\r\n", options);
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    e.session.press("Shift+Del");
    ASSERT_TRUE(e.session.wait_for_row(2, "two")) << e.session.screen_text();
    open_prompt(e.session);
    e.session.type("a");
    e.session.press("Enter");
    ASSERT_TRUE(e.session.wait_for_text(" 0 : one")) << e.session.screen_text();
    ASSERT_TRUE(e.session.wait_for_text(" 8 :")) << e.session.screen_text();
    EXPECT_EQ(e.session.row(12), "") << e.session.screen_text();
    e.session.press("Enter"); // slot 0
    EXPECT_TRUE(e.session.wait_for_row(3, "one")) << e.session.screen_text();
    EXPECT_EQ(e.session.row(12), "") << e.session.screen_text();
}

TEST(messages_e2e, error_messages_reach_a_redirected_error_output_and_the_screen) {
    temp_dir dir;
    dir.write("notes.txt", "abc\r\n");
    session_options options;
    options.program = "/bin/sh";
    options.args = {"-c", std::string("exec '") + ZEB_BINARY + "' notes.txt 2>errors.txt"};
    options.directory = dir.path();
    options.env = {{"ZEBFKEY", "no-such.key"}};
    terminal_session s(options);
    ASSERT_TRUE(s.wait_for_text("X0 Y0")) << s.screen_text();
    s.press("F3");
    ASSERT_TRUE(s.wait_for_text("Cant Open ZEB.KEY File")) << s.screen_text();
    s.press("Enter");
    ASSERT_TRUE(s.wait_until([&] { return !screen_shows(s, "Cant Open"); })) << s.screen_text();
    send_command(s, "w no/such/dir/x.txt");
    ASSERT_TRUE(s.wait_for_text("no/such/dir/x.txt: ")) << s.screen_text();
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_text("X0 Y0")) << s.screen_text();
    const std::string errors = dir.read("errors.txt").value_or("");
    EXPECT_NE(errors.find("Cant Open ZEB.KEY File\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("no/such/dir/x.txt: "), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\x1b'), std::string::npos) << "no colour sequences in a log";
}

TEST(messages_e2e, a_screen_too_small_to_start_is_told_on_both) {
    temp_dir dir;
    session_options options;
    options.rows = 1;
    options.columns = 40;
    options.program = "/bin/sh";
    options.args = {"-c", std::string("exec '") + ZEB_BINARY + "' 2>errors.txt"};
    options.directory = dir.path();
    terminal_session s(options);
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.row(1), "cant get WINDOW size.");
    EXPECT_EQ(dir.read("errors.txt"), "cant get WINDOW size.\n");
}

TEST(messages_e2e, reading_and_saving_messages_reach_the_terminal) {
    editing_session e("abc\r\n");
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    EXPECT_NE(e.session.output().find("Zeb File notes.txt Reading ..."), std::string::npos);
    e.command("W !");
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    e.session.wait_quiet(200);
    EXPECT_NE(e.session.output().find("Zeb File notes.txt Saveing ..."), std::string::npos);
}

} // namespace zeb::test
