// Function-key macros as a user meets them: a key file beside the text, a
// function key pressed, shell commands and editor commands carried out.
#include "terminal_session.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace zeb::test {

namespace {

// Runs the editor in a terminal session against a shell script that records what it is handed, and
// checks both the record and the files left behind. Each test writes a key file, presses a
// function key, waits until the log equals the expected list, then looks at the screen and the
// directory. Commands run in other processes, so the checks on their effects come after a wait.
// This constant is the log entry for a shell started without arguments.
constexpr const char interactive[] = "<interactive>";

// The editor on notes.txt in a fresh directory, with a shell that logs every
// command line it is given (or that it ran interactively) in LOG and then
// carries it out.
struct macro_session {
    // The comma expression runs prepare before the session is built, so the terminal starts with
    // the completed options. It relies on dir being declared before session, because prepare
    // already writes into dir.
    explicit macro_session(const std::string& key_file, session_options options = {},
                           const std::string& name = "notes.txt",
                           const std::string& key_file_name = "ZEB.KEY")
        : session((prepare(key_file, options, name, key_file_name), options)) {}

    void prepare(const std::string& key_file, session_options& options, const std::string& name,
                 const std::string& key_file_name) {
        dir.write(name, "abc\r\nxy\r\n");
        if (!key_file.empty()) dir.write(key_file_name, key_file);
        const std::string log = dir.path("LOG");
        // With no arguments the script logs the marker and becomes an interactive shell. Otherwise
        // it takes the command line from its second argument, as in "-c command", and logs it
        // before running it, so a log entry shows that a command was started, not that it has
        // finished.
        dir.write("shell.sh", "#!/bin/sh\n"
                              "if [ $# -eq 0 ]; then echo '" +
                                  std::string(interactive) + "' >> '" + log +
                                  "'; exec /bin/sh -i; fi\n"
                                  "printf '%s\\n' \"$2\" >> '" +
                                  log + "'\nexec /bin/sh -c \"$2\"\n");
        ::chmod(dir.path("shell.sh").c_str(), 0755);
        options.env["COMSPEC"] = dir.path("shell.sh");
        options.env["PS1"] = "macro-shell> ";
        options.directory = dir.path();
        options.args = {name};
    }
    // Until the first command is logged there is no LOG file, which reads as an empty list.
    std::vector<std::string> shell_log() const {
        std::vector<std::string> lines;
        std::istringstream log(dir.read("LOG").value_or(""));
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }
    // Compares the whole log, so an additional, missing or reordered command makes the wait fail.
    bool log_becomes(const std::vector<std::string>& expected) {
        return session.wait_until([&] { return shell_log() == expected; });
    }
    bool editing_again() { return session.wait_for_text("FILE="); }

    temp_dir dir;
    terminal_session session;
};

} // namespace

TEST(macros_e2e, f5_of_the_example_key_file_runs_its_commands_in_order) {
    // In the F5 section "$$" becomes the quoted file name, so "cp $$ copy.txt" is logged as "cp
    // 'notes.txt' copy.txt". The backslash line goes to the editor and leaves no log entry, and
    // "command" opens the interactive shell.
    macro_session m("# my macros\r\n"
                    ":F3\r\n"
                    "ls -l > listing.txt\r\n"
                    ":F5\r\n"
                    "cp $$ copy.txt\r\n"
                    "\\W !\r\n"
                    "cat ;  $$\r\n"
                    "command\r\n"
                    ":F6\r\n"
                    "touch never.txt\r\n");
    ASSERT_TRUE(m.session.wait_for_row(2, "abc")) << m.session.screen_text();
    m.session.type("new ");
    ASSERT_TRUE(m.session.wait_for_row(2, "new abc")) << m.session.screen_text();

    m.session.press("F5");
    ASSERT_TRUE(m.log_becomes({"cp 'notes.txt' copy.txt", "cat 'notes.txt'", interactive}))
        << m.session.screen_text();
    // The prompt comes from PS1; waiting for it keeps the typed text from arriving before the
    // shell reads input.
    ASSERT_TRUE(m.session.wait_for_text("macro-shell>")) << m.session.screen_text();
    m.session.type("echo inside > inner.txt");
    m.session.press("Enter");
    m.session.type("exit");
    m.session.press("Enter");
    ASSERT_TRUE(m.editing_again()) << m.session.screen_text();
    EXPECT_TRUE(m.session.running());

    // The copy was made before "\W !" wrote the text, as stored (no TV form).
    EXPECT_EQ(m.dir.read("copy.txt"), "abc\r\nxy\r\n");
    EXPECT_EQ(m.dir.read("notes.txt"), "new abc\r\nxy\r\n");
    EXPECT_EQ(m.dir.read("inner.txt"), "inside\n");
    // These two files belong to the sections after and before F5, so their absence shows that the
    // macro kept to its own section.
    EXPECT_FALSE(m.dir.read("never.txt").has_value());
    EXPECT_FALSE(m.dir.read("listing.txt").has_value());
}

TEST(macros_e2e, the_key_file_is_read_again_on_every_press) {
    macro_session m(":F3\ntouch one.txt\n");
    ASSERT_TRUE(m.session.wait_for_row(2, "abc")) << m.session.screen_text();
    m.session.press("F3");
    ASSERT_TRUE(m.log_becomes({"touch one.txt"})) << m.session.screen_text();
    ASSERT_TRUE(m.editing_again()) << m.session.screen_text();

    m.dir.write("ZEB.KEY", ":F3\ntouch two.txt\n\\j1\n");
    m.session.press("F3");
    // The log is never cleared, so the first press's entry is still expected in front.
    ASSERT_TRUE(m.log_becomes({"touch one.txt", "touch two.txt"})) << m.session.screen_text();
    // The cursor reaches Y1 only through the "\j1" line, which the first key file did not have.
    EXPECT_TRUE(m.session.wait_for_text("X0 Y1")) << m.session.screen_text();
    EXPECT_TRUE(m.dir.read("two.txt").has_value());
}

TEST(macros_e2e, a_missing_key_file_is_reported_and_waits_for_return) {
    if (::access("/zeb.key", F_OK) == 0) GTEST_SKIP() << "this machine has a /zeb.key";
    macro_session m("");
    ASSERT_TRUE(m.session.wait_for_row(2, "abc")) << m.session.screen_text();
    m.session.press("F7");
    ASSERT_TRUE(m.session.wait_for_text("Cant Open ZEB.KEY File")) << m.session.screen_text();
    ASSERT_TRUE(m.session.wait_for_row(1, " Plese Type Return Key !")) << m.session.screen_text();
    m.session.press("Enter");
    EXPECT_TRUE(m.session.wait_until([&] {
        return m.session.screen_text().find("Cant Open") == std::string::npos;
    })) << m.session.screen_text();
    EXPECT_TRUE(m.session.wait_for_row(2, "abc")) << m.session.screen_text();
    EXPECT_TRUE(m.session.running());
    EXPECT_TRUE(m.shell_log().empty());
}

TEST(macros_e2e, a_file_name_with_blanks_and_semicolons_is_one_shell_argument) {
    // The key file is named in ZEBFKEY, in the terminal's UTF-8; the text's
    // name holds a blank, a ";" and a command substitution.
    session_options options;
    const std::string name = "my notes;touch bad.txt;$(touch bad2.txt).txt";
    temp_dir scripts;
    scripts.write("args.sh", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > ARGS\n");
    ::chmod(scripts.path("args.sh").c_str(), 0755);
    options.env["ZEBFKEY"] = "鍵ファイル";
    macro_session m(":F5\n" + scripts.path("args.sh") + " $$\n", options, name, "鍵ファイル");
    ASSERT_TRUE(m.session.wait_for_row(2, "abc")) << m.session.screen_text();
    m.session.press("F5");
    ASSERT_TRUE(m.session.wait_until([&] { return m.dir.read("ARGS").has_value(); }))
        << m.session.screen_text();
    // The script prints the argument count and then each argument, all followed by "|"; a name
    // split at its blank would give a count above 1.
    EXPECT_EQ(m.dir.read("ARGS"), "1|" + name + "|");
    ASSERT_TRUE(m.editing_again()) << m.session.screen_text();
    // A bare ";" would have created bad.txt, and an expanded substitution bad2.txt.
    EXPECT_FALSE(m.dir.read("bad.txt").has_value());
    EXPECT_FALSE(m.dir.read("bad2.txt").has_value());
}

} // namespace zeb::test
