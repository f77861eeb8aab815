// The editor when the system runs short: memory gone after a large read,
// memory too short to start, a large allocation refused in the middle of a
// save, and hardly a descriptor left. The text can always be written.
#include "editing_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zeb::test {

namespace {

// The process's address space in KiB, as ulimit -v counts it; 0 when it
// cannot be read.
long address_space_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    long kib = 0;
    while (status >> field)
        if (field == "VmSize:" && status >> kib) return kib;
    return 0;
}

// The editor started by sh with a limit set first ("ulimit -v 6000").
session_options limited(const std::string& limit, const std::string& file, temp_dir& dir) {
    return {.program = "/bin/sh",
            .args = {"-c", limit + " && exec \"$0\" " + file, ZEB_BINARY},
            .env = {{"ZEBLEN", "32767"}},
            .directory = dir.path()};
}

} // namespace

// A file that fills the memory is read in part ("No more memory"); then a
// save under a new name is written, its name converted as any other, and
// an ending still writes the emergency file.
TEST(scarce_resources_e2e, after_no_more_memory_the_text_can_still_be_saved) {
    temp_dir dir;
    dir.write("small.txt", "a\r\n");
    long started_kib = 0;
    {
        terminal_session probe({.args = {"small.txt"}, .directory = dir.path()});
        ASSERT_TRUE(probe.wait_for_text("X0 Y0")) << probe.screen_text();
        started_kib = address_space_kib(probe.pid());
    }
    ASSERT_GT(started_kib, 0);
    dir.write("big.txt", numbered_lines(32767)); // more records than 1.5 MiB hold
    terminal_session s(limited("ulimit -v " + std::to_string(started_kib + 1536), "big.txt", dir));
    ASSERT_TRUE(s.wait_for_text("No more memory")) << s.screen_text();
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_text("X0 Y0")) << s.screen_text();
    s.type("x");
    ASSERT_TRUE(s.wait_for_row(2, "xline 0")) << s.screen_text();
    send_command(s, "W out.txt");
    ASSERT_TRUE(s.wait_for_text("Zeb File out.txt written")) << s.screen_text();
    const std::optional<std::string> written = dir.read("out.txt");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->substr(0, 16), "xline 0\r\nline 1\r");
    ::kill(s.pid(), SIGTERM);
    EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
    EXPECT_EQ(dir.read("big.txt.save"), written) << "the same text, as stored";
}

// Start-up cannot have a block it needs: a clean message and exit status
// 0, the terminal given back, nothing written.
TEST(scarce_resources_e2e, start_up_without_the_memory_it_needs_ends_with_a_message) {
    temp_dir dir;
    dir.write("notes.txt", "abc\r\n");
    terminal_session s({.args = {"notes.txt"},
                        .env = {{"LD_PRELOAD", ZEB_HOLD_LIBRARY},
                                {"ZEB_NO_LARGE_MEMORY", std::to_string(1 << 20)}},
                        .directory = dir.path()});
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(s.wait_for_text("zeb: No more memory / malloc failed.")) << s.screen_text();
    EXPECT_NE(s.modes().c_lflag & ICANON, 0u) << "the user's mode is back";
    EXPECT_EQ(dir.read("notes.txt"), "abc\r\n");
}

// A save that needs a large block (a file with a second name is written in
// place, after a copy of its old text) and cannot have it: the save is
// abandoned with "No more memory", the file stays as it was, and the editor
// goes on with the text.
TEST(scarce_resources_e2e, a_save_without_the_memory_it_needs_is_abandoned_and_the_text_kept) {
    temp_dir dir;
    std::string text; // 2 MiB: its copy needs a block larger than is given
    for (int i = 0; i < 30000; ++i)
        text += "line " + std::to_string(i) + std::string(64, '.') + "\r\n";
    dir.write("notes.txt", text);
    ASSERT_EQ(::link(dir.path("notes.txt").c_str(), dir.path("other.txt").c_str()), 0);
    terminal_session s({.args = {"notes.txt"},
                        .env = {{"ZEBLEN", "32767"},
                                {"LD_PRELOAD", ZEB_HOLD_LIBRARY},
                                {"ZEB_NO_LARGE_MEMORY", std::to_string(3 << 19)}},
                        .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_text("X0 Y0")) << s.screen_text();
    s.type("x");
    ASSERT_TRUE(s.wait_for_row(2, "xline 0" + std::string(64, '.'))) << s.screen_text();
    send_command(s, "W !");
    ASSERT_TRUE(s.wait_for_text("No more memory")) << s.screen_text();
    EXPECT_EQ(dir.read("notes.txt"), text);
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_text("X1 Y0")) << s.screen_text();
    s.type("y");
    ASSERT_TRUE(s.wait_for_row(2, "xyline 0" + std::string(64, '.'))) << s.screen_text();
    ::kill(s.pid(), SIGTERM);
    EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
    EXPECT_EQ(dir.read("notes.txt.save"), "xy" + text);
}

// With ulimit -n 5 three descriptors are the terminal's and two are left:
// the editor keeps one of them for its files, so the file is read, and
// saves and the emergency file are written.
TEST(scarce_resources_e2e, a_small_descriptor_limit_leaves_one_for_the_files) {
    temp_dir dir;
    dir.write("notes.txt", "abc\r\n");
    terminal_session s(limited("ulimit -n 5", "notes.txt", dir));
    ASSERT_TRUE(s.wait_for_row(2, "abc")) << s.screen_text();
    s.type("x");
    ASSERT_TRUE(s.wait_for_row(2, "xabc")) << s.screen_text();
    send_command(s, "W out.txt");
    ASSERT_TRUE(s.wait_for_text("Zeb File out.txt written")) << s.screen_text();
    EXPECT_EQ(dir.read("out.txt"), "xabc\r\n");
    ::kill(s.pid(), SIGTERM);
    EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
    EXPECT_EQ(dir.read("notes.txt.save"), "xabc\r\n");
}

} // namespace zeb::test
