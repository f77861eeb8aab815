// Function-key macros. The key file is read anew on every key press; each
// line of the key's section is an editor command ("\..."), an interactive
// shell ("command") or a one-shot shell command.
#include "macros/run_key_macro.h"

#include "commands.h"
#include "editor_settings.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/shell.h"

#include <cstdio>
#include <cstring>

namespace zeb {

namespace {

constexpr int macro_line_size = 128; // a key-file line, 127 bytes with its LF
constexpr int token_table_size = 64; // 63 tokens and the end mark

void error_output(const char* text) {
    the_console().stream_printf("%s", text);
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

// Join the tokens with one space after each, "$$" standing for the file
// name (quoted for the shell in shell commands). False when the result does
// not fit in the command buffer.
bool join_tokens(char** tokens, bool for_shell, char (&command)[macro_line_size]) {
    char quoted[macro_line_size * 4 + 3];
    std::size_t used = 0;
    command[0] = '\0';
    for (char** token = tokens; *token; ++token) {
        const char* word = *token;
        if (std::strcmp(word, "$$") == 0) {
            word = settings.file_name;
            if (for_shell) {
                if (!shell_quote(settings.file_name, quoted, sizeof quoted)) return false;
                word = quoted;
            }
        }
        const std::size_t length = std::strlen(word);
        if (used + length + 1 > sizeof command - 1) return false;
        std::memcpy(command + used, word, length);
        used += length;
        command[used++] = ' ';
        command[used] = '\0';
    }
    if (used > 0 && command[used - 1] == ' ') command[--used] = '\0';
    return true;
}

void run_macro_line(char* line) {
    char* tokens[token_table_size];
    if (split_tokens(line, tokens) < 0) {
        error_output("Macro line has too many words; not run\n");
        return;
    }
    const bool editor_command = tokens[0] && tokens[0][0] == '\\';
    char command[macro_line_size];
    if (!join_tokens(tokens, !editor_command, command)) {
        error_output("Macro command too long; not run\n");
        return;
    }
    if (command[0] == '\\') {
        char editor_text[macro_line_size];
        std::snprintf(editor_text, sizeof editor_text, "%s", command + 1);
        run_command(editor_text);
        return;
    }
    the_console().clear_window();
    if (starts_with(command, "command") || starts_with(command, "COMMAND"))
        run_shell("");
    else
        run_shell(command);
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
    if (!file.open(settings.key_file_name) && !file.open("/zeb.key")) {
        error_output("Cant Open ZEB.KEY File\n");
        char pause[macro_line_size] = "t";
        run_command(pause);
        return 1;
    }
    std::int16_t section = 0;
    char line[macro_line_size];
    bool too_long;
    while (next_line(file, line, too_long) && section <= n) {
        if (line[0] == '#') continue;
        if (starts_with(line, ":F")) {
            read_decimal(line + 2, section);
            continue;
        }
        if (section != n) continue;
        if (too_long)
            error_output("Macro line too long; not run\n");
        else
            run_macro_line(line);
    }
    return 0;
}

} // namespace zeb
