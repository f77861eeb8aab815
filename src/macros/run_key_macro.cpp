// Function-key macros. The key file is read anew on every key press; each
// line of the key's section is an editor command ("\..."), an interactive
// shell ("command") or a one-shot shell command. What a command does is the
// command interpreter's or the shell's business; this file only finds the
// lines, puts the file name in and hands them over.
#include "macros/run_key_macro.h"

#include "commands/commands.h"
#include "platform/console.h"
#include "platform/dos_reader.h"
#include "platform/error_output.h"
#include "platform/shell.h"
#include "settings/editor_settings.h"
#include "settings/read_decimal.h"

#include <cstdio>
#include <cstring>

namespace zeb {

namespace {

constexpr int macro_line_size = 128; // a key-file line, 127 bytes with its LF
constexpr int token_table_size = 64; // 63 tokens and the end mark
constexpr int command_size = 128;    // the joined command, 127 bytes at most
// The same command for the shell, each file name quoted: a name of L bytes
// takes at most 4L + 4 there ("./" and the quotes), and a command holds at
// most 63 of them.
constexpr int shell_line_size = 4 * (command_size - 1) + 4 * (token_table_size - 1) + 1;
constexpr const char root_key_file[] = "/zeb.key";

void error_output(const char* text) {
    error_printf("%s", text);
}

// The answer to a message on the error output: wait for Return, so that the
// message is read before anything else is drawn.
void pause_for_return() {
    char pause[macro_line_size] = "t";
    run_command(pause);
}

// Read the next line of the key file into line, without its LF. False at
// the end of the file. A line that does not fit is read whole but marked
// too_long, so that none of it runs.
bool next_line(dos_reader& file, char (&line)[macro_line_size], bool& too_long) {
    int length = 0, c = file.get();
    if (c < 0) return false;
    too_long = false;
    for (; c >= 0 && c != '\n'; c = file.get()) {
        if (length < macro_line_size - 2)
            line[length++] = static_cast<char>(c);
        else
            too_long = true;
    }
    line[length] = '\0';
    return true;
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Join the tokens into out, one space after each, then drop the last space:
//   "cp" "$$" "copy.txt"  ->  "cp notes.txt copy.txt"
// A token that is exactly "$$" stands for the file name. For the shell
// (for_shell) the name is quoted, and a name that begins with "-" gets "./"
// in front, so that a command takes it for a file and never for options
// ("rm $$" of a file named "-rf"). False when the result does not fit.
bool join_tokens(char* const* tokens, bool for_shell, char* out, std::size_t out_size) {
    char quoted[shell_line_size];
    std::size_t used = 0;
    out[0] = '\0';
    for (char* const* token = tokens; *token; ++token) {
        const char* word = *token;
        if (std::strcmp(word, "$$") == 0) {
            word = settings.file_name;
            if (for_shell) {
                char* at = quoted;
                if (settings.file_name[0] == '-') {
                    std::memcpy(quoted, "./", 2);
                    at += 2;
                }
                if (!shell_quote(settings.file_name, at,
                                 static_cast<int>(quoted + sizeof quoted - at)))
                    return false;
                word = quoted;
            }
        }
        // The space after a word may take the NUL's place: the last one goes.
        const std::size_t length = std::strlen(word);
        if (used + length + 1 > out_size) return false;
        std::memcpy(out + used, word, length);
        used += length;
        out[used++] = ' ';
    }
    if (used > 0 && out[used - 1] == ' ') --used;
    if (used > out_size - 1) return false;
    out[used] = '\0';
    return true;
}

// Refuse a macro line that the buffers cannot hold: say so and wait for
// Return. The caller runs none of the macro's later lines, since they may
// depend on the one refused.
bool refuse(const char* message) {
    error_output(message);
    pause_for_return();
    return false;
}

// Run one command line of the key's section. False when the line was
// refused (too many words, or too long once the file name is put in).
//
// The kind of line is what its first word says. The joined command decides
// it, except that a file name put in for a leading "$$" is never taken for
// "\" or "command": a name is data, never an editor command.
bool run_macro_line(char* line) {
    char* tokens[token_table_size];
    if (split_tokens(line, tokens) < 0)
        return refuse("Key macro line has more than 63 words; macro stopped\n");
    char command[command_size];
    if (!join_tokens(tokens, false, command, sizeof command))
        return refuse("Key macro command longer than 127 bytes; macro stopped\n");
    const bool name_first = tokens[0] && std::strcmp(tokens[0], "$$") == 0;

    if (!name_first && command[0] == '\\') {
        char editor_text[command_size];
        std::snprintf(editor_text, sizeof editor_text, "%s", command + 1);
        run_command(editor_text); // its result (1 for "Z") does not end the editor here
        return true;
    }
    if (!name_first && (starts_with(command, "command") || starts_with(command, "COMMAND"))) {
        the_console().clear_window();
        run_shell("");
        return true;
    }
    char shell_line[shell_line_size];
    if (!join_tokens(tokens, true, shell_line, sizeof shell_line))
        return refuse("Key macro command longer than 127 bytes; macro stopped\n");
    the_console().clear_window();
    run_shell(shell_line); // an empty line: the shell runs interactively
    return true;
}

} // namespace

int split_tokens(char* line, char** table) {
    int count = 0;
    char* p = line;
    auto separator = [](char c) { return c == ' ' || c == ';'; };
    while (*p) {
        while (separator(*p)) *p++ = '\0';
        if (count == token_table_size - 1) {
            table[count] = nullptr;
            return -1;
        }
        table[count++] = p;
        while (*p && !separator(*p)) ++p;
    }
    table[count] = nullptr;
    return count;
}

int run_key_macro(std::int16_t n) {
    dos_reader file;
    if (!file.open(settings.key_file_name) && !file.open(root_key_file)) {
        error_output("Cant Open ZEB.KEY File\n");
        pause_for_return();
        return 1;
    }
    std::int16_t section = 0;
    char line[macro_line_size];
    bool too_long;
    // The section number is tested after each line is read: the line after a
    // higher section's header ends the macro.
    while (next_line(file, line, too_long) && section <= n) {
        if (line[0] == '#') continue;
        if (starts_with(line, ":F")) {
            read_decimal(line + 2, section); // no number: the section stays
            continue;
        }
        if (section != n) continue;
        if (too_long) {
            refuse("Key macro line longer than 126 bytes; macro stopped\n");
            break;
        }
        if (!run_macro_line(line)) break;
    }
    return 0;
}

} // namespace zeb
