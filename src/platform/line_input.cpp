// Reply lines: a small line editor over a source of typed characters, with
// the earlier replies of each prompt to recall.
#include "platform/line_input.h"

#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/keyboard.h"
#include "platform/sjis_bytes.h"

#include <cstring>
#include <deque>
#include <map>

namespace zeb {

namespace {

// Until the simulated PC is there, replies come from the keyboard itself.
class keyboard_source : public char_source {
  public:
    int next_char() override {
        if (pending_ >= 0) {
            int byte = pending_;
            pending_ = -1;
            return byte;
        }
        key_event event = the_keyboard().next_event(-1);
        if (event.type == key_event::kind::ending) return ending;
        if (event.type == key_event::kind::resize) return resized;
        if (event.type == key_event::kind::key)
            return event.modifiers & (modifier::ctrl | modifier::alt)
                       ? special_key
                       : special_key + event.scan_code;
        if (event.type != key_event::kind::text) return special_key;
        if (event.length == 2) pending_ = event.bytes[1];
        return event.bytes[0];
    }

  private:
    int pending_ = -1;
};

keyboard_source keyboard_chars;
char_source* source = nullptr;

constexpr char ctrl_c = 0x03, ctrl_g = 0x07, backspace = 0x08, ctrl_u = 0x15, escape = 0x1B,
               delete_char = 0x7F;

struct remembered_reply {
    std::string text;
    std::vector<bool> other_form;
};
std::map<std::string, std::deque<remembered_reply>> histories;

reply_editor last_reply(0); // what the last read_reply returned

// Up and Down over one prompt's earlier replies. The reply being typed
// before the first Up comes back after the last Down.
class recall {
  public:
    explicit recall(const char* name)
        : replies_(name ? &histories[name] : nullptr), at_(replies_ ? replies_->size() : 0) {}

    // False (and nothing changes) when there is nothing earlier / later.
    bool older(reply_editor& editor) {
        if (!replies_ || at_ == 0) return false;
        if (at_ == replies_->size()) draft_ = {editor.text(), editor.other_forms()};
        --at_;
        editor.assign((*replies_)[at_].text, (*replies_)[at_].other_form);
        return true;
    }
    bool newer(reply_editor& editor) {
        if (!replies_ || at_ == replies_->size()) return false;
        ++at_;
        const remembered_reply& r = at_ == replies_->size() ? draft_ : (*replies_)[at_];
        editor.assign(r.text, r.other_form);
        return true;
    }
    void remember(const reply_editor& editor) {
        if (!replies_ || editor.text().empty()) return;
        for (auto i = replies_->begin(); i != replies_->end(); ++i)
            if (i->text == editor.text()) {
                replies_->erase(i); // one entry for a reply, as the newest
                break;
            }
        replies_->push_back({editor.text(), editor.other_forms()});
        if (replies_->size() > static_cast<std::size_t>(reply_history_size)) replies_->pop_front();
    }

  private:
    std::deque<remembered_reply>* replies_;
    std::size_t at_;
    remembered_reply draft_;
};

// The reply's place on the screen: from the cursor where it starts to the
// window's right edge.
struct reply_field {
    int column, row, columns;

    static reply_field at_cursor() {
        reply_field field{};
        the_console().cursor(field.column, field.row);
        field.fit();
        return field;
    }

    // The field ends at the window's right edge as it is now (a new screen
    // size may have moved it).
    void fit() {
        console& screen = the_console();
        int right, at_row;
        screen.move_to(1 << 14, row); // moves are clipped to the window
        screen.cursor(right, at_row);
        columns = right - column + 1;
        screen.move_to(column, row);
    }

    void show(reply_editor& editor) const {
        console& screen = the_console();
        int first, last;
        editor.view(columns, first, last);
        screen.move_to(column, row);
        screen.write(editor.text().data() + first, static_cast<std::size_t>(last - first));
        screen.clear_to_end_of_row();
        screen.move_to(column + editor.cursor() - first, row);
    }

    // A message in place of the reply, shown until the next key.
    void tell(const char* message) const {
        console& screen = the_console();
        std::string text;
        utf8_to_cp932(message, text);
        if (static_cast<int>(text.size()) > columns) text.resize(static_cast<std::size_t>(columns));
        screen.move_to(column, row);
        screen.write(text.data(), text.size());
        screen.clear_to_end_of_row();
    }
};

// The keys that edit the reply, by their code (a control character, or
// char_source::special_key plus a scan code), as the key loop binds its keys
// to actions: each edit says whether it did what the key does there (false
// rings the bell).
struct reply_key {
    int key;
    bool (*edit)(reply_editor& editor, recall& earlier);
};

constexpr int special = char_source::special_key;

constexpr reply_key reply_keys[] = {
    {special + scan::left, [](reply_editor& e, recall&) { return e.left(); }},
    {special + scan::right, [](reply_editor& e, recall&) { return e.right(); }},
    {special + scan::home,
     [](reply_editor& e, recall&) {
         e.home();
         return true;
     }},
    {special + scan::end,
     [](reply_editor& e, recall&) {
         e.end();
         return true;
     }},
    {special + scan::del, [](reply_editor& e, recall&) { return e.remove(); }},
    {special + scan::up, [](reply_editor& e, recall& earlier) { return earlier.older(e); }},
    {special + scan::down, [](reply_editor& e, recall& earlier) { return earlier.newer(e); }},
    {backspace, [](reply_editor& e, recall&) { return e.backspace(); }},
    {delete_char, [](reply_editor& e, recall&) { return e.backspace(); }},
    {ctrl_u,
     [](reply_editor& e, recall&) {
         e.clear();
         return true;
     }},
};

const reply_key* reply_key_of(int key) {
    for (const reply_key& k : reply_keys)
        if (k.key == key) return &k;
    return nullptr;
}

bool is_cancel(int c) {
    return c == escape || c == ctrl_c || c == ctrl_g;
}

// A reply that ends without a text (a cancel, an ending): the buffer empty.
int no_text(char* buffer, int verdict) {
    buffer[0] = '\0';
    last_reply = reply_editor(0);
    return verdict;
}

// The reply taken: remembered for the prompt, copied to buffer; its length.
int take_reply(const reply_editor& editor, recall& earlier, char* buffer) {
    earlier.remember(editor);
    last_reply = editor;
    std::memcpy(buffer, editor.text().data(), editor.text().size());
    buffer[editor.text().size()] = '\0';
    return static_cast<int>(editor.text().size());
}

// Whether the reply, as a file name, names what was typed.
bool names_what_was_typed(const reply_editor& editor) {
    return typed_name_round_trips(
        editor.text(), editor.typed_other_form(0, static_cast<int>(editor.text().size())));
}

int read_line(char* buffer, int size, const char* history, bool file_name) {
    if (size <= 0) return 0;
    char_source& input = *current_char_source();
    reply_editor editor(size - 1);
    recall earlier(history);
    reply_field field = reply_field::at_cursor();
    constexpr int nothing_read = -1;
    int c = nothing_read; // what was read but not yet taken
    // The count of characters typed in the other form before c was read:
    // keys typed ahead wait in the keyboard, so only c's key can change it.
    unsigned forms_before = 0;
    for (;;) {
        if (c == nothing_read) {
            field.show(editor);
            the_console().flush();
            forms_before = other_form_keys_delivered();
            c = input.next_char();
        }
        const int key = c;
        c = nothing_read;
        if (key == char_source::ending) return no_text(buffer, reply_ended);
        if (key == char_source::resized) {
            field.fit();
            continue; // shown again at the next read
        }
        bool done = true; // the key did what it does; false rings the bell
        if (const reply_key* edit = reply_key_of(key)) {
            done = edit->edit(editor, earlier);
        } else if (key < 0) {
            continue;
        } else if (key >= special) {
            done = false; // a key without a character that means nothing here
        } else if (is_lead_byte(static_cast<unsigned char>(key))) {
            const unsigned trail_before = other_form_keys_delivered();
            const int trail = input.next_char();
            if (trail < 0 || trail >= special ||
                !is_trail_byte(static_cast<unsigned char>(trail))) {
                c = trail; // a lead byte without its second byte is dropped
                forms_before = trail_before;
                continue;
            }
            const char pair[2] = {static_cast<char>(key), static_cast<char>(trail)};
            done = editor.insert(pair, 2, other_form_keys_delivered() != forms_before);
        } else if (key == '\r' || key == '\n') {
            if (!file_name || names_what_was_typed(editor))
                return take_reply(editor, earlier, buffer);
            ring_bell();
            field.tell("<- not the name typed; edit it");
            the_console().flush();
            forms_before = other_form_keys_delivered();
            c = input.next_char();
            continue;
        } else if (is_cancel(key)) {
            return no_text(buffer, reply_cancelled);
        } else if (key >= 0x20) {
            const char byte = static_cast<char>(key);
            done = editor.insert(&byte, 1);
        } else {
            done = false; // a control character means nothing here
        }
        if (!done) ring_bell();
    }
}

} // namespace

void set_char_source(char_source* s) {
    source = s;
}
char_source* current_char_source() {
    return source ? source : &keyboard_chars;
}

int read_reply(char* buffer, int size, const char* history) {
    return read_line(buffer, size, history, false);
}

int read_name_reply(char* buffer, int size, const char* history) {
    return read_line(buffer, size, history, true);
}

bool last_reply_typed_other_form(int offset, int length) {
    return last_reply.typed_other_form(offset, length);
}

void reset_reply_history() {
    histories.clear();
    last_reply = reply_editor(0);
}

int reply_editor::char_length(int at) const {
    return is_lead_byte(static_cast<unsigned char>(text_[static_cast<std::size_t>(at)])) &&
                   at + 1 < static_cast<int>(text_.size())
               ? 2
               : 1;
}

int reply_editor::previous(int at) const {
    int boundary = 0;
    for (int i = 0; i < at; i += char_length(i)) boundary = i;
    return boundary;
}

int reply_editor::boundary_at_or_after(int at) const {
    int i = 0;
    while (i < at) i += char_length(i);
    return i;
}

bool reply_editor::typed_other_form(int offset, int length) const {
    for (int i = offset; i < offset + length && i < static_cast<int>(other_form_.size()); ++i)
        if (i >= 0 && other_form_[static_cast<std::size_t>(i)]) return true;
    return false;
}

bool reply_editor::insert(const char* bytes, int count, bool other_form) {
    if (static_cast<int>(text_.size()) + count > capacity_) return false;
    text_.insert(static_cast<std::size_t>(cursor_), bytes, static_cast<std::size_t>(count));
    other_form_.insert(other_form_.begin() + cursor_, static_cast<std::size_t>(count), other_form);
    cursor_ += count;
    return true;
}

bool reply_editor::backspace() {
    if (cursor_ == 0) return false;
    const int from = previous(cursor_);
    text_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(cursor_ - from));
    other_form_.erase(other_form_.begin() + from, other_form_.begin() + cursor_);
    cursor_ = from;
    return true;
}

bool reply_editor::remove() {
    if (cursor_ >= static_cast<int>(text_.size())) return false;
    const int n = char_length(cursor_);
    text_.erase(static_cast<std::size_t>(cursor_), static_cast<std::size_t>(n));
    other_form_.erase(other_form_.begin() + cursor_, other_form_.begin() + cursor_ + n);
    return true;
}

bool reply_editor::left() {
    if (cursor_ == 0) return false;
    cursor_ = previous(cursor_);
    return true;
}

bool reply_editor::right() {
    if (cursor_ >= static_cast<int>(text_.size())) return false;
    cursor_ += char_length(cursor_);
    return true;
}

void reply_editor::clear() {
    text_.clear();
    other_form_.clear();
    cursor_ = first_ = 0;
}

void reply_editor::assign(const std::string& text, const std::vector<bool>& other_form) {
    clear();
    text_ = text;
    other_form_ = other_form;
    other_form_.resize(text_.size(), false);
    int keep = 0;
    while (keep < static_cast<int>(text_.size()) && keep + char_length(keep) <= capacity_)
        keep += char_length(keep);
    text_.resize(static_cast<std::size_t>(keep));
    other_form_.resize(static_cast<std::size_t>(keep));
    end();
}

//   columns 6, text "ab漢cd", cursor at its end (7):
//   first 0:  |ab漢cd|   the cursor would stand in column 7: too far
//   first 2:  |漢cd_ |   the first byte whose span keeps the cursor in view
void reply_editor::view(int columns, int& first, int& last) {
    const int length = static_cast<int>(text_.size());
    if (columns < 1) {
        first = last = cursor_;
        return;
    }
    if (first_ > cursor_) first_ = cursor_;
    // The cursor's column, first_ counted as column 0, is at most columns - 1.
    if (cursor_ - first_ > columns - 1) first_ = boundary_at_or_after(cursor_ - (columns - 1));
    first_ = boundary_at_or_after(first_);
    // Show as much as fits: after an erase the text comes back from the left.
    while (first_ > 0 && length - previous(first_) <= columns - 1) first_ = previous(first_);
    first = first_;
    last = first;
    while (last < length && last + char_length(last) - first <= columns) last += char_length(last);
}

} // namespace zeb
