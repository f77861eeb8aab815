// read_file: a DOS text file becomes line records below the current line.
#include "files/read_file.h"

#include "buffer/editing.h"
#include "buffer/history.h"
#include "files/encoding_guess.h"
#include "files/file_marks.h"
#include "files/file_messages.h"
#include "files/pause.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/dos_reader.h"
#include "platform/line_input.h"
#include "platform/sjis_bytes.h"
#include "screen/store_messages.h"
#include "screen/window.h"
#include "settings/editor_settings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zeb {

namespace {

constexpr int cut_length = max_line_bytes;
constexpr int carry_size = 2 * expansion_size;
// The longest line stored as it stands. A line of 78 bytes may have to hand
// its last byte on to the next line, so it is read as a piece.
constexpr int plain_line_most = cut_length - 1;

// The file's bytes with the ones given back in front of them: a byte given
// back is read again before every byte not yet read, so giving bytes back
// last one first returns them in file order.
class piece_source {
  public:
    explicit piece_source(dos_reader& file) : file_(file) {}

    int get() {
        if (carried_ > 0) return static_cast<unsigned char>(carry_[--carried_]);
        int byte = file_.get();
        if (byte == 0) { // text holds no NUL; keep the byte's place visible
            ++nul_bytes;
            byte = nul_stand_in;
        }
        return byte;
    }
    void give_back(char byte) {
        if (carried_ < carry_size) carry_[carried_++] = byte;
    }
    // Give back a string so that it is read again in its own order.
    void give_back(const char* bytes) {
        for (int i = static_cast<int>(std::strlen(bytes)); i > 0; --i) give_back(bytes[i - 1]);
    }
    // The next piece: bytes up to and including the next LF, at most 79.
    // Returns its length; 0 at the end of the file.
    int read_piece(char* piece) {
        int length = 0;
        for (int byte; carried_ > 0 && length < piece_length && (byte = get()) >= 0;) {
            piece[length++] = static_cast<char>(byte);
            if (byte == '\n') {
                piece[length] = '\0';
                return length;
            }
        }
        // The rest straight from the file, a line at a time.
        int start = length;
        length += file_.get_line(piece + length, piece_length - length);
        for (char* nul = piece + start;
             (nul = static_cast<char*>(std::memchr(nul, '\0', piece + length - nul)));) {
            ++nul_bytes; // text holds no NUL; keep the byte's place visible
            *nul = static_cast<char>(nul_stand_in);
        }
        piece[length] = '\0';
        return length;
    }
    // The next line when the reader has it as plain text (no TAB, no NUL,
    // no other control byte), short enough to be stored as it stands, and
    // with nothing given back in front of it: its length, text pointing to
    // it in the reader's buffer where a whole text field may be read (see
    // dos_reader::take_plain_line). Otherwise -1, and read_piece reads it.
    int take_plain_line(const char*& text) {
        static_assert(plain_line_most + 3 >= line_text_size);
        return carried_ > 0 ? -1 : file_.take_plain_line(text, plain_line_most);
    }
    // About how far into the file the next line begins (bytes given back
    // may be tab expansions, so this may come short).
    long long position() const { return file_.position() - carried_; }

    int nul_bytes = 0;

  private:
    dos_reader& file_;
    char carry_[carry_size];
    int carried_ = 0;
};

// True when the byte before the cut (index 77) of a 79-byte piece is the
// first byte of a double-byte character, as char_kind would say (the piece
// holds no LF or NUL before the cut), without walking the whole line. The
// byte in front of a run of bytes that may be first bytes cannot be one, so
// it ends a character, alone or as a second byte, and the run's first byte
// begins one; from there the run goes in pairs, and the byte at the cut
// begins a character when the run before it is even.
bool begins_pair_at_cut(const char* piece) {
    auto may_be_first = [piece](int at) {
        return is_lead_byte(static_cast<unsigned char>(piece[at]));
    };
    int run = 0; // bytes that may be first bytes, directly before the cut
    while (run < cut_length - 1 && may_be_first(cut_length - 2 - run)) ++run;
    return run % 2 == 0 && may_be_first(cut_length - 1);
}

// A piece of 79 bytes is one file line of 78 bytes or more: it keeps 78
// bytes (77 when the 78th starts a double-byte character), the rest is read
// again as the start of the next piece.
//
//   piece  "…wxyz"     ->  "…wxy\n"   z given back
//   piece  "…wx<K1"    ->  "…wx\n"    K1 and the byte after it given back
//
// A lone first byte just before the file's own LF goes down with that LF, so
// that it does not pair with the next line's first byte.
void split_long_piece(char* piece, piece_source& source) {
    const bool own_line_end = piece[cut_length] == '\n';
    if (!own_line_end) {
        source.give_back(piece[cut_length]);
        piece[cut_length] = '\n';
    }
    if (begins_pair_at_cut(piece)) {
        if (own_line_end) source.give_back('\n');
        source.give_back(piece[cut_length - 1]);
        piece[cut_length - 1] = '\n';
        piece[cut_length] = '\0';
    }
}

// A plain line (see piece_source::take_plain_line) is its record's text as
// it stands, with its LF. The whole field is copied from the reader's buffer
// at once (the reader lets that much be read): one copy of a fixed size is
// far quicker than one of the line's length, and what lies past the NUL is
// no part of the text.
void store_plain_line(const char* line, int length, char* text) {
    std::memcpy(text, line, line_text_size);
    text[length] = '\n';
    text[length + 1] = '\0';
}

// Where the next line read goes: below node, as line index.
struct insertion_point {
    line_node* node;
    std::int16_t index;
};

// Add a new line of the store at the insertion point, which moves onto it.
void add_read_line(line_node* node, insertion_point& at) {
    add_line(node, at.node, at.index);
    at = {node, static_cast<std::int16_t>(at.index + 1)};
}

// Show a question after the message of the read, where it fits, and wait for
// its reply.
void ask_and_wait(const char* question) {
    show_message(question);
    wait_for_reply();
}

// The record for the next line, or nullptr (after the message and a reply)
// when the line limit or the reading reserve stops the read.
line_node* take_reading_record() {
    // The line count is 16 bits: whatever the limit, no more lines than it
    // can count.
    if (store.line_count > settings.max_lines || store.line_count == max_store_lines) {
        ask_and_wait("buf limit over !! ok? ");
        return nullptr;
    }
    line_node* node = take_line_node(read_reserve);
    if (!node) {
        the_console().stream_printf("*** LINE NO=%d ***\n", store.line_count);
        report_no_memory(0);
        wait_for_reply();
    }
    return node;
}

// A piece becomes the record's text, and what does not fit is read again as
// the start of the next piece. A piece with a TAB is cut after its tabs are
// expanded, where a line of the same bytes without tabs would be cut; any
// other piece of 79 bytes is a long line's first 79 bytes, cut as such.
void store_piece(char* piece, int length, piece_source& source, char* text) {
    if (length == piece_length && !std::memchr(piece, '\t', piece_length))
        split_long_piece(piece, source);
    char rest[expansion_size];
    expand_tabs(piece, text, rest);
    source.give_back(rest);
}

// Read the lines of the open file below insertion_point, until the end of
// the file, the line limit or the reading reserve. Plain lines go straight
// from the reader's buffer into their records; every other line is read as
// pieces.
// Returns where in the file the line that could not be stored begins, or
// -1 when the whole file was read.
long long read_lines(piece_source& source, insertion_point& at) {
    char piece[piece_length + 1];
    for (;;) {
        const long long line_start = source.position();
        // A line is read before its record is asked for, so that the NUL
        // bytes of a piece that the limit or the reserve stops still count.
        const char* plain_text;
        const int plain_length = source.take_plain_line(plain_text);
        const bool plain = plain_length >= 0;
        const int length = plain ? 0 : source.read_piece(piece);
        if (!plain && length == 0) return -1; // the end of the file
        line_node* node = take_reading_record();
        if (!node) return line_start;
        if (plain) {
            store_plain_line(plain_text, plain_length, node->text);
        } else {
            store_piece(piece, length, source, node->text);
        }
        node->text[line_text_size - 1] = '\0';
        add_read_line(node, at);
    }
}

// Everything the read's pass over the bytes found that makes the text read
// other than the file, each on a row of its own, and one "ok?" for all.
// True when there is nothing to say, or the answer is yes (Enter or y); a
// no (n or ESC) means the text is not wanted.
bool text_is_wanted(const text_survey& survey) {
    std::vector<std::string> reasons;
    if (survey.encoding() != text_encoding::shift_jis)
        reasons.push_back(std::string("this text looks like ") + encoding_name(survey.encoding()) +
                          ", but zeb edits Shift-JIS");
    if (survey.lines_end_in_cr_alone())
        reasons.push_back("its lines end in CR alone, so zeb reads it as one long line");
    if (reasons.empty()) return true;
    reasons.back() += " !! ok? ";
    for (const std::string& reason : reasons) {
        begin_row();
        show_message(reason);
    }
    char answer[sizeof settings.reply_buffer];
    if (no_reply(read_reply(answer, sizeof answer))) return false;
    return answer[0] != 'n' && answer[0] != 'N';
}

// What the editor holds of the file, for the writes over it: the state it
// was read in, and a mark when part of it is not in the editor (the read
// stopped at stopped_at, or text follows the Ctrl-Z that ended it).
void remember_what_was_read(const char* name, dos_reader& file, long long stopped_at,
                            int lines_read) {
    const file_identity& read = file.identity();
    remember_state(name, read);
    if (stopped_at >= 0) {
        const long long left = read.size - stopped_at;
        mark_partial({read, lines_read, left > 0 ? left : 1});
    } else if (const long long after = file.bytes_after_ctrl_z(); after > 0) {
        mark_partial({read, lines_read, after, true});
    }
}

// Take the lines read below read_below, up to the insertion point, out of
// the store again, for good: their records go back to the heap. The last
// goes first, so that the history forgets them as it learnt them.
void drop_lines_read(const insertion_point& read_below, insertion_point& at) {
    while (at.node != read_below.node) {
        line_node* gone = at.node;
        at = {gone->up, static_cast<std::int16_t>(at.index - 1)};
        remove_line(gone, at.index);
        give_back_line_node(gone);
    }
}

// The one empty line of an empty store; false (after the message and a
// reply) when there is no record for it.
bool make_empty_line(insertion_point& at, dos_reader& file) {
    line_node* node = take_line_node(0); // no reserve for the one line
    if (!node) {
        the_console().stream_printf("*** LINE NO=%d ***\n", 0);
        report_no_memory(1);
        file.close();
        wait_for_reply();
        return false;
    }
    std::memcpy(node->text, "\n", 2);
    node->text[line_text_size - 1] = '\0';
    add_read_line(node, at);
    return true;
}

// Open the file, asking for its name when none is given. False (after the
// message and a reply) when it cannot be read. A file that exists but
// cannot be read is named with the system's reason, and marked: none of it
// is in the editor, which a write over it must first ask about.
bool open_file(const char*& name, char (&typed)[name_buffer_size], dos_reader& file,
               text_survey& survey) {
    if (name[0] == '\0') {
        static const char prompt[] = "read_file disk file name => ?";
        paint_line(1, 0, prompt);
        if (no_reply(read_name_reply(typed, sizeof typed, prompt))) return false;
        name = typed;
    }
    if (!file.open(name, &survey)) {
        if (dos_error_is_missing()) {
            remember_state(name, file_identity{});      // a file made later is news
            paint_line(1, 0, "file name not found ! "); // the space is cleared, not the "!"
        } else {
            const std::string reason = std::string(": ") + dos_error() + " ";
            the_console().move_to(1, 2);
            show_message(name_that_fits(name, static_cast<int>(reason.size())) + reason);
            if (const file_identity there = dos_identity(name); there.exists)
                mark_partial({there, 0, there.size});
        }
        wait_for_reply();
        return false;
    }
    static const char before_name[] = " Zeb File ", after_name[] = " Reading ...";
    show_message(before_name +
                 name_that_fits(name, sizeof before_name - 1 + sizeof after_name - 1) + after_name);
    the_console().flush(); // seen before the reading starts
    return true;
}

} // namespace

void expand_tabs(const char* piece, char* text, char* rest) {
    int length = static_cast<int>(std::strlen(piece));
    const int plain_content = length > 0 && piece[length - 1] == '\n' ? length - 1 : length;
    if (plain_content <= cut_length &&
        !std::memchr(piece, '\t', static_cast<std::size_t>(length))) {
        // No tab: the piece is the text (the usual case, and a quick one).
        std::memcpy(text, piece, static_cast<std::size_t>(plain_content));
        text[plain_content] = '\n';
        text[plain_content + 1] = '\0';
        rest[0] = '\0';
        return;
    }
    char expanded[expansion_size];
    length = 0;
    for (const char* at = piece; *at != '\0'; ++at) {
        if (*at == '\t') {
            for (int i = 0; i < tab_width; ++i) expanded[length++] = ' ';
        } else {
            expanded[length++] = *at;
        }
    }
    expanded[length] = '\0';
    const int content = length > 0 && expanded[length - 1] == '\n' ? length - 1 : length;
    if (content <= cut_length) {
        std::memcpy(text, expanded, content);
        text[content] = '\n';
        text[content + 1] = '\0';
        rest[0] = '\0';
        return;
    }
    // Too long after expansion: the same cut as for a long line, and the
    // bytes beyond it (their LF included) start the next line.
    std::memcpy(text, expanded, cut_length);
    std::strcpy(rest, expanded + cut_to_line(text));
}

int read_file(const char* name) {
    static dos_reader file; // its buffer is too large for the stack
    // Below the current line (the top sentinel, line -1, before the first read).
    insertion_point at{edit.current_node, static_cast<std::int16_t>(edit.current_line + 1)};
    const std::int16_t lines_before = store.line_count;
    char typed[name_buffer_size];
    text_survey survey;
    int result = 0;
    if (open_file(name, typed, file, survey)) {
        const insertion_point read_below = at;
        piece_source source(file);
        const long long stopped_at = read_lines(source, at);
        file.finish_watching(); // a read that stopped is weighed on what it read
        if (at.node != read_below.node && !text_is_wanted(survey)) {
            drop_lines_read(read_below, at);
            result = read_refused;
        } else {
            remember_what_was_read(name, file, stopped_at, store.line_count - lines_before);
            if (source.nul_bytes > 0) {
                char question[96];
                std::snprintf(question, sizeof question,
                              "NUL code in file: %d byte(s) read as 0x7F !! ok? ",
                              source.nul_bytes);
                ask_and_wait(question);
            }
        }
    }
    if (store.line_count == 0 && !make_empty_line(at, file)) return no_memory;
    // What an empty store reads is the text as the file holds it.
    if (lines_before == 0) note_text_saved();
    if (edit.current_line < 0) {
        edit.current_line = 0;
        edit.window_row = 0;
        edit.current_node = store.top_sentinel->down;
    }
    file.close();
    return result;
}

} // namespace zeb
