// The command interpreter: the help panel and prompt, and one handler per
// command letter. A command's entry says whether a full repaint follows it
// (unless it ended the editor); the one that paints for itself says so.
#include "commands/commands.h"

#include "buffer/editing.h"
#include "buffer/history.h"
#include "buffer/line_store.h"
#include "buffer/rings.h"
#include "buffer/search.h"
#include "buffer/yank.h"
#include "files/pause.h"
#include "files/read_file.h"
#include "files/write_file.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/keyboard.h"
#include "platform/line_input.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "screen/ring_list.h"
#include "screen/store_messages.h"
#include "screen/window.h"
#include "settings/editor_settings.h"
#include "settings/read_decimal.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zeb {

namespace {

constexpr int command_text_size = 64; // what every caller's buffer holds at least
constexpr int reply_size = 32;        // replies to this interpreter's own prompts
constexpr int help_lines = 19;
// The panel takes columns 35..68 and rows 2..23; the prompt with a reply
// beside it wants the whole of that and its own row.
constexpr int help_panel_min_columns = 69, help_panel_min_rows = 21;

// The panel beside the command prompt, 34 columns of CP932 each. The blanks
// written \u3000 are full-width spaces.
constexpr const char* help_panel_utf8[help_lines] = {
    " *------------------------------* ",
    " | (F1): コマンドモード(ESC)    | ",
    " | (F2): viモードon/off         | ",
    " | (F3->F10  ZEB.KEY )          | ",
    " | q : 強制終了                 | ",
    " | e : 終了（ファイル書き込み） | ",
    " | r : ファイル読み込み\u3000 \u3000\u3000  | ",
    " | w : ファイル書き込み \u3000\u3000\u3000  | ",
    " | d : 行削除\u3000                 | ",
    " | a : 行挿入 （削除の取消）\u3000  | ",
    " | x : 文字削除                 | ",
    " | o :１行挿入\u3000\u3000              | ",
    " | / : 単語検索（↓検索） \u3000\u3000  | ",
    " | ? : 単語検索（↑検索）   \u3000\u3000| ",
    " | j : ジャンプ                 | ",
    " | ! : 検索の繰り返し\u3000         | ",
    " | y : 行記憶                   | ",
    " | p : 行挿入（記憶行取り出し） | ",
    " *------------------------------* ",
};

void whole_screen_window() {
    the_console().set_window(1, 1, settings.screen_width, settings.screen_height);
}

void clear_screen() {
    the_console().clear_window();
}

// The command's argument: the text after its letter, blanks included.
const char* argument(const char* text) {
    return text + 1;
}
bool has_argument(const char* text) {
    return text[1] != '\0';
}

// A count from the argument, 1 without one; false when the argument does
// not begin with a number (the command then does nothing, as for a slot).
bool count_argument(const char* text, std::int16_t& count) {
    count = 1;
    return !has_argument(text) || read_decimal(argument(text), count);
}

// Paint prompt on row and read the reply; a verdict of no reply (no_reply)
// when the user cancels or the program is to end. Up and Down recall the earlier replies to the
// same prompt.
int ask(int row, const char* prompt, char* reply, int size) {
    paint_line(static_cast<std::int16_t>(row), 0, prompt);
    return read_reply(reply, size, prompt);
}

// A pause: any reply, or a cancel, goes on.
void pause_at(int row, const char* message) {
    char reply[reply_size];
    paint_line(static_cast<std::int16_t>(row), 0, message);
    read_reply(reply, sizeof reply);
}

// The command text that was typed at the prompt and is being run, so that a
// file name taken from it can be checked against what was typed.
const char* typed_command = nullptr;

bool is_blank(char byte) {
    return std::isspace(static_cast<unsigned char>(byte)) != 0;
}

// The first blank-delimited word of the argument, or empty. A word longer
// than a name holds is refused with a message (false), not cut: cut, it
// would name another file.
bool file_name_argument(const char* text, char (&name)[command_text_size]) {
    name[0] = '\0';
    if (!has_argument(text)) return true;
    const char* word = argument(text);
    while (is_blank(*word)) ++word;
    std::size_t length = 0;
    while (word[length] != '\0' && !is_blank(word[length])) ++length;
    if (length >= sizeof name) {
        pause_at(0, " File name longer than 63 bytes; not used. Return ");
        return false;
    }
    std::memcpy(name, word, length);
    name[length] = '\0';
    const bool other_form =
        text == typed_command &&
        last_reply_typed_other_form(static_cast<int>(word - text), static_cast<int>(length));
    if (!typed_name_round_trips(name, other_form)) {
        pause_at(0, " File name would not be the name typed; not used. Return ");
        name[0] = '\0';
        return false;
    }
    return true;
}

int write_and_quit(char* text) {
    if (text[0] == 'E') settings.write_mode = 1;
    if (write_file(settings.file_name) == 0) end_process(0);
    return 0; // the text stays: it is not on disk
}

int write_and_end(char*) {
    return write_file(settings.file_name) == 0 ? 1 : 0;
}

int pause_for_return(char*) {
    pause_at(0, " Plese Type Return Key !!");
    return 0;
}

int redraw(char*) {
    the_console().forget_screen(); // the whole screen is sent again
    clear_screen();
    return 0;
}

int quit(char* text) {
    if (text[1] == 'y' || text[1] == 'Y') end_process(0);
    // a cancel leaves the text empty: no
    ask(0, "quit y/[n] ", text, command_text_size);
    if (text[0] == 'y' || text[0] == 'Y') end_process(0);
    return 0;
}

int read_command(char* text) {
    char name[command_text_size];
    if (file_name_argument(text, name)) read_file(name);
    return 0;
}

int write_command(char* text) {
    settings.write_mode = text[0] == 'W' ? 1 : 0;
    char name[command_text_size];
    if (file_name_argument(text, name)) write_file(name);
    return 0;
}

int yank_command(char* text) {
    std::int16_t count;
    if (count_argument(text, count)) settle_edit(yank_lines(count));
    return 0;
}

// The help panel and the prompt beside it fit on the screen; otherwise a
// prompt stands alone on the row where the other prompts stand.
bool panel_fits() {
    return settings.screen_width >= help_panel_min_columns &&
           settings.screen_height >= help_panel_min_rows;
}

// Put a group from ring: the slot from the argument, or chosen from the
// listed ring at the prompt (an empty reply is slot 0). Where the panel
// does not fit, neither does the prompt with its reply in the list's first
// row: it takes the whole row instead, over the command prompt's.
int put_from(line_ring& ring, const char* prompt, const char* text) {
    std::int16_t slot = 0;
    bool chosen = true;
    if (has_argument(text)) {
        chosen = read_decimal(argument(text), slot);
    } else {
        show_ring(ring);
        int prompt_row = 0;
        if (!panel_fits()) {
            whole_screen_window();
            prompt_row = 1;
        }
        char reply[reply_size];
        if (no_reply(ask(prompt_row, prompt, reply, sizeof reply)))
            chosen = false; // not slot 0, as an empty reply would be
        else if (reply[0] != '\0')
            chosen = read_decimal(reply, slot);
    }
    whole_screen_window();
    if (chosen && slot >= 0) settle_edit(put_group(ring, slot));
    clear_screen();
    return 0;
}

int put_command(char* text) {
    return put_from(yank_ring, " WHICH NO DO YOU PEAST => ? ", text);
}
int add_command(char* text) {
    return put_from(delete_ring, " WHICH DO YOU ADD => ? ", text);
}

int delete_chars_command(char* text) {
    edit.line_end_col = current_line_end();
    if (edit.cursor_col > edit.line_end_col) edit.cursor_col = edit.line_end_col;
    // One character repaints only when lines were joined; a count always.
    if (!has_argument(text)) {
        if (settle_edit(delete_chars(1)) != 0) { // joined, or a message shown
            clear_screen();
            repaint_window();
        }
        return 0;
    }
    std::int16_t count;
    if (read_decimal(argument(text), count)) settle_edit(delete_chars(count));
    clear_screen();
    repaint_window();
    return 0;
}

int open_line(char*) {
    edit.cursor_col = current_line_end();
    settle_edit(split_line());
    return 0;
}

int delete_lines_command(char* text) {
    std::int16_t count;
    if (count_argument(text, count)) settle_edit(delete_lines(count));
    clear_screen();
    return 0;
}

// Make line n current after a search or a jump. The window's top line,
// current_line - window_row, stays a line of the file: a window row left
// beyond the text area by an earlier command would put it above line 0.
void go_to(std::int16_t n) {
    edit.current_node = find_line(n);
    edit.current_line = n;
    if (edit.window_row > edit.current_line) {
        edit.window_row = edit.current_line;
        edit.screen_row = static_cast<std::int16_t>(edit.window_row + 1);
    }
}

int search_command(char* text) {
    const bool forward = text[0] == '/';
    char reply[reply_size];
    const char* pattern = argument(text);
    if (!has_argument(text)) {
        if (no_reply(ask(1, forward ? "SRECH CHAR => ? " : " (REVERSE)SRECH CHAR => ? ", reply,
                         sizeof reply)))
            return 0;
        pattern = reply;
    }
    std::snprintf(settings.last_search, sizeof settings.last_search, "%c%s", text[0], pattern);
    const std::int16_t found = forward ? search_forward(pattern) : search_backward(pattern);
    if (found >= 0)
        go_to(found);
    else if (pattern[0] != '\0')
        ring_bell(); // found nothing: nothing moves, and the user is told so
    return 0;
}

// The target of a jump: false when the number text names no line.
bool jump_target(const char* number_text, long& n) {
    const long last = store.line_count - 1;
    if (number_text[0] == '$') {
        n = last;
        return true;
    }
    char* end;
    n = std::strtol(number_text, &end, 10);
    if (end == number_text) return false;
    if (n > 100000) n = 100000;
    if (n < -100000) n = -100000;
    if (number_text[0] == '+' || number_text[0] == '-') n += edit.current_line;
    if (n < 0) n = 0;
    if (n > last) n = last;
    return true;
}

// Make line n current with the window placed as for a jump: the text area
// starts at the first line when n is among the first rows, ends at the last
// line when n is among the last, and otherwise keeps the current line's row.
void jump_to(std::int16_t n) {
    const int rows = settings.text_rows, count = store.line_count;
    if (n < rows) {
        edit.window_row = n;
    } else if (n > count - rows) {
        edit.window_row = static_cast<std::int16_t>(rows - count + n);
    }
    if (n < rows || n > count - rows)
        edit.screen_row = static_cast<std::int16_t>(edit.window_row + 1);
    go_to(n);
}

int jump_command(char* text) {
    char reply[reply_size];
    const char* number_text = argument(text);
    if (!has_argument(text)) {
        if (no_reply(ask(1, "JUMP No => ? ", reply, sizeof reply))) return 0;
        number_text = reply;
    }
    long n;
    if (store.line_count > 0 && jump_target(number_text, n)) jump_to(static_cast<std::int16_t>(n));
    return 0;
}

// "u N" takes back the last N steps (1 without a number), "U N" makes as
// many undone ones again: the text as it was, the cursor where it stood,
// the window placed as a jump places it, and a repaint. When no step is
// left, the bell and nothing else.
int undo_command(char* text) {
    std::int16_t count;
    if (!count_argument(text, count)) return 0;
    int verdict = 0, taken = 0;
    for (; taken < count; ++taken)
        if ((verdict = text[0] == 'u' ? undo_step() : redo_step()) != 0) break;
    if (verdict == no_step)
        ring_bell();
    else
        settle_edit(verdict);
    if (taken > 0) jump_to(edit.current_line);
    if (taken > 0 || verdict == no_memory) repaint_window();
    return 0;
}

int repeat_search(char*) {
    if (settings.last_search[0] != '\0') {
        char again[command_text_size];
        std::snprintf(again, sizeof again, "%s", settings.last_search);
        run_command(again);
    }
    return 0;
}

int shell_command(char* text) {
    clear_screen();
    run_shell(argument(text));
    return 0;
}

// A command's letters and handler. The handler returns 1 when the editor is
// to end, else 0; when it returns 0 and repaints is set, the whole screen is
// repainted after it.
struct command_entry {
    const char* letters;
    int (*run)(char* text);
    bool repaints;
};

constexpr command_entry command_table[] = {
    {"eE", write_and_quit, true},
    {"Z", write_and_end, true},
    {"tT", pause_for_return, true},
    {"vVcC", redraw, true},
    {"qQ", quit, true},
    {"rR", read_command, true},
    {"wW", write_command, true},
    {"yY", yank_command, true},
    {"pP", put_command, true},
    {"aA", add_command, true},
    {"xX", delete_chars_command, false},
    {"oO", open_line, true},
    {"dD", delete_lines_command, true},
    {"?/", search_command, true},
    {"jJ:", jump_command, true},
    {"!", repeat_search, true},
    {";sS", shell_command, true},
    {"uU", undo_command, false},
};

} // namespace

int settle_edit(int verdict) {
    if (verdict == no_memory) {
        report_no_memory(1);
        wait_for_reply();
    } else if (verdict == store_full) {
        report_store_full();
        wait_for_reply();
    }
    return verdict;
}

const char* help_panel_line(int i) {
    static std::string converted[help_lines];
    if (converted[i].empty()) utf8_to_cp932(help_panel_utf8[i], converted[i]);
    return converted[i].c_str();
}

void show_help_panel() {
    the_console().set_window(35, 2, 68, 23);
    for (int i = 0; i < help_lines; ++i)
        paint_line(static_cast<std::int16_t>(i + 1), 0, help_panel_line(i));
}

// The help panel and the prompt; the reply goes into text (63 bytes at
// most: the line editor rings the bell at the limit). A cancel leaves the
// text empty, which runs nothing.
void prompt_for_command(char* text) {
    if (!panel_fits()) {
        // No room for the panel beside the prompt: the prompt alone, on the
        // row where the other prompts stand.
        whole_screen_window();
        ask(1, "   Command name => ", text, command_text_size);
        return;
    }
    show_help_panel();
    ask(0, "   Command name => ", text, command_text_size);
}

int run_command(char* text) {
    const bool typed = text[0] == '\0';
    if (typed) prompt_for_command(text);
    whole_screen_window();
    if (text[0] == '\0') return 0;
    const char* outer = typed_command;
    typed_command = typed ? text : nullptr;
    int result = 0;
    for (const command_entry& entry : command_table)
        if (std::strchr(entry.letters, text[0])) {
            result = entry.run(text);
            if (entry.repaints && result == 0) repaint_window();
            break;
        }
    typed_command = outer;
    return result;
}

} // namespace zeb
