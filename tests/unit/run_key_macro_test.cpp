/*
 * Checks the splitting of a macro line into tokens, the running of a function key's section from
 * the key file, and the key file's name taken from the environment. For the macro tests SetUp
 * points COMSPEC at a script that logs each command line and then runs it, so shell_log tells what
 * reached the shell. Lines that begin with a backslash go to the editor instead and are judged by
 * the position, the files and the prompts. press writes the key file and empties the log before it
 * runs the macro, so the log holds one run at a time.
 */
#include "macros/run_key_macro.h"
#include "startup.h"

#include "buffer/line_store.h"
#include "platform/encoding.h"
#include "scratch_dir.h"
#include "settings/editor_settings.h"
#include "test_editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zeb::test {

namespace {

// The tokens split_tokens leaves in the table, up to its end mark.
std::vector<std::string> tokens_of(char** table) {
    std::vector<std::string> words;
    // The end is a null pointer, not an empty string: an empty token is a valid entry and is kept
    // as "".
    for (char** token = table; *token; ++token) words.emplace_back(*token);
    return words;
}

// The numbers 0 .. count-1, as words and as one line of them.
std::vector<std::string> numbers(int count) {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) list.push_back(std::to_string(i));
    return list;
}

// words(3) is "0 1 2", so the token at index i reads as the number i. No separator follows the
// last word, since that would add an empty token.
std::string words(int count) {
    std::string line;
    for (const std::string& word : numbers(count)) line += (line.empty() ? "" : " ") + word;
    return line;
}

} // namespace

// Leading separators are skipped, and a run of them inside the line counts as one. After the last
// word a run yields one empty token, and so does a line of separators alone; only a line of no
// bytes gives a count of 0.
TEST(split_tokens, spaces_and_semicolons_separate_alike) {
    struct row {
        std::string line;
        int count;
        std::vector<std::string> tokens;
    } rows[] = {
        {"", 0, {}},
        {"dir /w", 2, {"dir", "/w"}},
        {"  ;;dir", 1, {"dir"}},           // leading separators skipped
        {"type ;  $$", 2, {"type", "$$"}}, // a run of both is one separator
        {"a; ;b;c", 3, {"a", "b", "c"}},
        {"a ", 2, {"a", ""}}, // trailing separators: one empty token
        {"a ;; ", 2, {"a", ""}},
        {"   ", 1, {""}},
        {"x#y\t$$.bak", 1, {"x#y\t$$.bak"}}, // tabs and "#" are ordinary bytes
        {words(63), 63, numbers(63)},
    };
    for (const row& r : rows) {
        // A writable copy with its own end byte, because split_tokens ends each token inside the
        // line it is given.
        std::vector<char> line(r.line.begin(), r.line.end());
        line.push_back('\0');
        // 63 tokens at most and the null pointer that ends them.
        char* table[64];
        EXPECT_EQ(split_tokens(line.data(), table), r.count) << '"' << r.line << '"';
        EXPECT_EQ(tokens_of(table), r.tokens) << '"' << r.line << '"';
        for (char** token = table; *token; ++token) // the tokens lie in the line itself
            EXPECT_TRUE(*token >= line.data() && *token < line.data() + line.size());
    }
}

TEST(split_tokens, more_than_63_tokens_fill_the_table_and_fail) {
    // 64 words, and 63 words whose trailing separator makes an empty 64th.
    for (const std::string& text : {words(64), words(63) + ";"}) {
        std::vector<char> line(text.begin(), text.end());
        line.push_back('\0');
        char* table[65];
        // One slot more than split_tokens may use, filled with a known pointer to show a write
        // past the 64th.
        table[64] = line.data(); // must stay untouched
        EXPECT_EQ(split_tokens(line.data(), table), -1) << text;
        // Even on failure the table is ended properly: 63 tokens, of which the last is "62", then
        // the null pointer.
        EXPECT_EQ(table[63], nullptr);
        EXPECT_STREQ(table[62], "62");
        EXPECT_EQ(table[64], line.data());
    }
}

namespace {

// Records what goes to the standard streams, besides drawing it.
class recording_console : public virtual_console {
  public:
    using virtual_console::virtual_console;
    // Passes the bytes on after keeping them, so the screen looks as it would with a plain
    // virtual_console.
    void write_stream(const char* bytes, std::size_t count) override {
        streamed.append(bytes, count);
        virtual_console::write_stream(bytes, count);
    }
    // Grows over the whole test; a test that compares it after each of several runs has to clear
    // it in between.
    std::string streamed;
};

// Keeps an environment variable as the test found it.
class variable_kept {
  public:
    // The value is copied, because a later setenv may change or free what getenv pointed to. The
    // name is kept as a pointer only, so it must outlive this object, as a literal does.
    explicit variable_kept(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) value_ = value;
    }
    ~variable_kept() {
        // An empty optional means the variable was not set at all, which differs from set to
        // nothing; it is then removed again and not left empty.
        if (value_)
            setenv(name_, value_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> value_;
};

// Logged by the script when it is started without arguments, to tell an interactive shell from one
// that was given a command line.
constexpr const char interactive[] = "<interactive>";

class run_key_macro_test : public test_editor {
  protected:
    void SetUp() override {
        test_editor::SetUp();
        // Done after the base class has set up, so that this console is the one in use when the
        // macro runs.
        install_console(&recorder);
        // The shell: log its command line (or that it ran interactively),
        // then run the line, quietly.
        log_path = dir.path() + "/LOG";
        // The command line is the script's second argument, after the option before it. printf
        // with %s logs it byte for byte, where echo might act on its backslashes. The log's path
        // stands between single quotes in the script and so must not contain one.
        make_file("shell.sh", "#!/bin/sh\n"
                              "if [ $# -eq 0 ]; then echo '" +
                                  std::string(interactive) + "' >> '" + log_path +
                                  "'; exit 0; fi\n"
                                  "printf '%s\\n' \"$2\" >> '" +
                                  log_path + "'\nexec /bin/sh -c \"$2\" >/dev/null 2>&1\n");
        // The script is started as a program and needs its execute bit.
        chmod("shell.sh", 0755);
        setenv("COMSPEC", (dir.path() + "/shell.sh").c_str(), 1);
        std::strcpy(settings.file_name, "notes.txt");
        load_lines({"zero", "one", "two", "three", "four"});
    }
    // The command lines the shell was given, in order.
    std::vector<std::string> shell_log() {
        std::vector<std::string> lines;
        std::istringstream log(file_bytes(log_path));
        // getline drops the line end, so an entry compares directly with the command line; an
        // empty log gives an empty list.
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }
    int press(int key, const std::string& key_file) {
        make_file("ZEB.KEY", key_file);
        // Emptied for each run, so a table row does not see the commands of the row before it.
        make_file(log_path, "");
        return run_key_macro(static_cast<std::int16_t>(key));
    }

    // A member is built before SetUp runs, so this takes the value from before the script is set
    // and puts it back when the test object goes away.
    variable_kept comspec{"COMSPEC"};
    scratch_dir dir;
    recording_console recorder{25, 80};
    std::string log_path;
};

} // namespace

// The section of a key begins at its :F header and is closed by a header with another number. A
// lower number only closes it, and reading goes on; a higher one ends the reading. So for F5 "echo
// late" after :F6 is not run, while "echo c" after :F3 is, and for F3 a file that begins with :F4
// runs nothing. A header without a number closes nothing.
TEST_F(run_key_macro_test, runs_the_lines_of_the_keys_section_only) {
    const std::string example = "# my macros\n:F3\necho three\n:F5\necho five\n"
                                "echo more\n:F6\necho six\n:F5\necho late\n";
    struct row {
        const char* what;
        int key;
        std::string key_file;
        std::vector<std::string> run;
    } rows[] = {
        {"F3", 3, example, {"echo three"}},
        {"F5 stops at the line after :F6", 5, example, {"echo five", "echo more"}},
        {"F6 reads to the end", 6, example, {"echo six"}},
        {"no section", 4, example, {}},
        {"F4 before F3", 3, ":F4\necho four\n:F3\necho three\n", {}},
        {"one number twice", 5, ":F5\necho a\n:F3\necho b\n:F5\necho c\n", {"echo a", "echo c"}},
        {"before the first header", 3, "echo none\n:F3\necho three\n", {"echo three"}},
        {"small f is a command", 5, ":f5\necho hidden\n:F5\n:f6\n", {":f6"}},
        {"header without number",
         5,
         ":F5\necho a\n:F\necho b\n:Fx\necho c\n",
         {"echo a", "echo b", "echo c"}},
        {"blanks and sign", 5, ":F  +5\necho a\n:F 6\necho b\n", {"echo a"}},
        {"comments", 5, ":F5\n#echo hidden\necho a#b\n", {"echo a#b"}},
        {"CR LF and Ctrl-Z", 5, ":F5\r\necho a\r\n\x1a:F5\necho b\n", {"echo a"}},
        {"no line end at the end", 5, ":F5\necho a", {"echo a"}},
    };
    for (const row& r : rows) {
        // The result is 0 even where the key has no section or a command fails, as ":f6" does in
        // the shell.
        EXPECT_EQ(press(r.key, r.key_file), 0) << r.what;
        EXPECT_EQ(shell_log(), r.run) << r.what;
    }
}

// The tokens are joined again with one space each, whatever stood between them: "type ;  $$"
// becomes "type 'notes.txt'". An empty line, "command" or "COMMAND.COM" as the first word opens an
// interactive shell, and further words are dropped; "Command" in mixed case is an ordinary
// command.
TEST_F(run_key_macro_test, joins_tokens_and_dispatches_shell_lines) {
    struct row {
        std::string line;
        std::vector<std::string> run;
    } rows[] = {
        {"type ;  $$", {"type 'notes.txt'"}},
        {"cp $$ $$.bak", {"cp 'notes.txt' $$.bak"}}, // only a whole "$$" is the name
        {"echo a ;", {"echo a "}},                   // the empty last token keeps one space
        {"", {interactive}},
        {"   ", {interactive}},
        {"command", {interactive}},
        {"COMMAND.COM /c dir", {interactive}},
        {"Command", {"Command"}},
    };
    for (const row& r : rows) {
        recorder.move_to(1, 5);
        // Gives the row something to lose, so that the blank row expected afterwards shows a
        // cleared screen.
        recorder.write("left on the screen");
        EXPECT_EQ(press(5, ":F5\n" + r.line + "\n"), 0);
        EXPECT_EQ(shell_log(), r.run) << '"' << r.line << '"';
        EXPECT_EQ(recorder.row_trimmed(5), "") << "screen cleared first: " << r.line;
    }
}

TEST_F(run_key_macro_test, editor_commands_go_to_the_command_interpreter) {
    // "\j 3" jumps, "\W !" writes the buffer as stored, "\Z" writes too but
    // does not end anything: the next line still runs.
    EXPECT_EQ(press(5, ":F5\n\\j 3\n\\W !\necho written\n"), 0);
    EXPECT_EQ(edit.current_line, 3);
    EXPECT_EQ(file_bytes("notes.txt"), "zero\r\none\r\ntwo\r\nthree\r\nfour\r\n");
    EXPECT_EQ(shell_log(), std::vector<std::string>{"echo written"});

    // The jump is written without a space this time, and it must work after \Z for the macro to
    // have gone on.
    EXPECT_EQ(press(5, ":F5\n\\Z\n\\j4\n"), 0);
    EXPECT_TRUE(file_exists("notes.txt.bak"));
    EXPECT_EQ(edit.current_line, 4);

    // A lone "\" opens the prompt; "\q" asks and reads its answer into the
    // command text.
    prompts();
    // The replies are used up in the order of the macro's lines: "j1" answers the command prompt
    // and is typed without the backslash, "n" answers the question of \q and keeps the editor
    // open.
    reply("j1");
    reply("n");
    EXPECT_EQ(press(5, ":F5\n\\\n\\q\n"), 0);
    EXPECT_EQ(edit.current_line, 1);
    std::vector<std::string> asked = prompts();
    // Fatal, since the two entries are indexed right below.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("Command name =>"), std::string::npos) << asked[0];
    EXPECT_EQ(asked[1], "quit y/[n]");
    EXPECT_TRUE(store_is_consistent());
}

TEST_F(run_key_macro_test, the_file_name_goes_to_editor_commands_unchanged) {
    // The quote in the name would show any quoting for the shell: the file written must have this
    // very name.
    std::strcpy(settings.file_name, "it's.txt");
    EXPECT_EQ(press(5, ":F5\n\\W $$\n"), 0);
    EXPECT_EQ(file_bytes("it's.txt"), "zero\r\none\r\ntwo\r\nthree\r\nfour\r\n");
}

TEST_F(run_key_macro_test, the_file_name_reaches_the_shell_as_one_word_that_runs_nothing) {
    // Writes the number of its arguments and then each argument, all followed by "|". Two empty
    // names thus give "2|||", which shows that an empty name still counts as a word.
    make_file("args.sh", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > ARGS\n");
    chmod("args.sh", 0755);
    struct row {
        const char* name;
        std::string word; // what the command is given
    } rows[] = {
        {"my notes;touch bad1.txt", "my notes;touch bad1.txt"},
        {"$(touch bad2)`touch bad3`", "$(touch bad2)`touch bad3`"},
        {"a'b \"c\"", "a'b \"c\""},
        {"-n", "./-n"}, // a file, never an option
        {"-it's", "./-it's"},
        {"a-b", "a-b"},
        {"", ""},
    };
    for (const row& r : rows) {
        std::strcpy(settings.file_name, r.name);
        // The ";" is a separator and is gone once the tokens are joined, so the shell sees one
        // command with the name twice.
        EXPECT_EQ(press(5, ":F5\n./args.sh $$ ; $$\n"), 0);
        EXPECT_EQ(file_bytes("ARGS"), "2|" + r.word + "|" + r.word + "|") << r.name;
    }
    // A name whose "touch" had been carried out would have left a bad1, bad2 or bad3 file here.
    EXPECT_EQ(directory_listing(), "ARGS LOG ZEB.KEY args.sh shell.sh");

    // The case that matters: ls takes "-rf" for options and lists "." instead.
    make_file("-rf", "");
    std::strcpy(settings.file_name, "-rf");
    EXPECT_EQ(press(5, ":F5\nls -d $$ > LISTED\n"), 0);
    EXPECT_EQ(file_bytes("LISTED"), "./-rf\n");
}

// The leading backslash is looked for in the line as written, before the name takes the place of
// "$$". The name therefore reaches the shell, in quotes.
TEST_F(run_key_macro_test, a_leading_file_name_is_never_an_editor_command) {
    std::strcpy(settings.file_name, "\\qy");
    EXPECT_EQ(press(5, ":F5\n$$\n"), 0); // would quit at once as an editor command
    EXPECT_EQ(shell_log(), std::vector<std::string>{"'\\qy'"});
}

// Three limits are tested on both sides: 126 bytes for the line as written, 63 words, and 127
// bytes for the command with the name put in. A line over a limit is not cut short and run; it
// stops the macro with a message.
TEST_F(run_key_macro_test, a_line_the_buffers_cannot_hold_stops_the_macro) {
    const std::string fits = "echo " + std::string(121, 'x'); // 126 bytes
    const std::string name_60(60, 'n');
    // 63 words and 62 spaces are 125 bytes, so a ";" can still follow within the 126 and the word
    // limit is the one that is hit.
    std::string x_words = "x";
    for (int i = 1; i < 63; ++i) x_words += " x";
    struct row {
        const char* what;
        std::string name;
        std::string line;
        bool runs;
        const char* message;
    } rows[] = {
        {"126 bytes", "notes.txt", fits, true, ""},
        {"127 bytes", "notes.txt", fits + "x", false,
         "Key macro line longer than 126 bytes; macro stopped\n"},
        // 126 bytes hold 64 tokens only as 63 one-byte words and an empty one.
        {"63 words", "notes.txt", x_words, true, ""},
        {"64 words", "notes.txt", x_words + ";", false,
         "Key macro line has more than 63 words; macro stopped\n"},
        {"127 with the name", name_60, "echo1 $$ $$", true, ""}, // 5+1+60+1+60 bytes
        {"128 with the name", name_60, "echo12 $$ $$", false,
         "Key macro command longer than 127 bytes; macro stopped\n"},
        {"quoting does not count", std::string(40, '\''), "echo $$ $$", true, ""},
    };
    // The tested line stands between two commands that are logged. If it runs, the log has three
    // entries; if it stops the macro, only "echo before" is there, and the result is 0 all the
    // same. The last row puts in the name twice at 40 bytes, 86 in all, though the quotes for the
    // shell make the logged command longer.
    for (const row& r : rows) {
        std::strcpy(settings.file_name, r.name.c_str());
        // Messages and prompts both add up over the rows, so what earlier rows left is dropped
        // before the run.
        recorder.streamed.clear();
        prompts();
        EXPECT_EQ(press(5, ":F5\necho before\n" + r.line + "\necho after\n"), 0) << r.what;
        const std::vector<std::string> log = shell_log();
        EXPECT_EQ(log.size(), r.runs ? 3u : 1u) << r.what;
        EXPECT_EQ(log.front(), "echo before") << r.what;
        EXPECT_EQ(recorder.streamed, r.message) << r.what;
        EXPECT_EQ(prompts(), r.runs ? std::vector<std::string>{}
                                    : std::vector<std::string>{"Plese Type Return Key !"})
            << r.what;
    }
}

TEST_F(run_key_macro_test, no_key_file_says_so_and_waits_for_return) {
    // A key file there would be found in place of the missing one, and the message under test
    // would not appear.
    if (file_exists("/zeb.key")) GTEST_SKIP() << "this machine has a /zeb.key";
    std::strcpy(settings.key_file_name, "missing.key");
    // Called directly, because press would first write a key file. The result is 1 here, unlike
    // the 0 of a macro that was stopped.
    EXPECT_EQ(run_key_macro(5), 1);
    EXPECT_EQ(recorder.streamed, "Cant Open ZEB.KEY File\n");
    EXPECT_EQ(prompts(), std::vector<std::string>{"Plese Type Return Key !"});
    EXPECT_EQ(shell_log(), std::vector<std::string>{});
}

TEST(key_file_name, zebfkey_is_converted_to_cp932_and_cut_at_a_whole_character) {
    if (std::string(locale_charset()) != "UTF-8") GTEST_SKIP() << "needs a UTF-8 locale";
    // Puts ZEBFKEY back at the end of the test, since the loop sets it again for each row.
    variable_kept kept("ZEBFKEY");
    auto cp932 = [](const std::string& utf8) {
        // The conversion is checked here too: a failure would otherwise give a wrong expected
        // name.
        std::string out;
        EXPECT_TRUE(utf8_to_cp932(utf8, out));
        return out;
    };
    // The kanji takes two bytes in CP932, so 63 of them are 126 bytes and 64 are 128. The name
    // holds 127: "a" and 63 fit exactly, while 64 lose their last one whole and leave 126.
    std::string nichi63, nichi64;
    for (int i = 0; i < 63; ++i) nichi63 += "日";
    nichi64 = nichi63 + "日";
    struct row {
        std::string value;
        std::string name;
    } rows[] = {
        {"keys/ZEB.KEY", "keys/ZEB.KEY"},
        {"鍵ファイル.key", cp932("鍵ファイル.key")},
        {"a" + nichi63, cp932("a" + nichi63)}, // 127 bytes exactly
        {nichi64, cp932(nichi63)},             // 128: the last kanji goes whole
        {"x" + nichi64, cp932("x" + nichi63)},
        {"\xF0\x9F\x98\x80.key", "\\xF0\\x9F\\x98\\x80.key"}, // no CP932 form: its bytes
    };
    for (const row& r : rows) {
        // Clears the name that the row before left, so that a read that stores nothing cannot pass
        // with it.
        reset_settings();
        setenv("ZEBFKEY", r.value.c_str(), 1);
        read_environment();
        EXPECT_EQ(std::string(settings.key_file_name), r.name) << r.value;
    }
}

} // namespace zeb::test
