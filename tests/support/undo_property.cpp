/*
 * Tests undo and redo by running a made-up series of keys through the real key loop beside a
 * simple model of the history. property_keys turns a source of bytes into keys, and
 * check_undo_property installs a property_run that supplies keys and replies and counts bells.
 * Each time the editor asks for a key, the run first compares the text, cursor and step counts
 * left by the key before with its own undo and redo lists, then notes what the next key should do.
 * A finale undoes and redoes everything, and Shift-F10 ends the run. The first failure is returned
 * as text; an empty string means that the property held.
 */
#include "undo_property.h"

#include "buffer/history.h"
#include "buffer/line_store.h"
#include "key_loop.h"
#include "machine/machine_driver.h"
#include "platform/keyboard.h"
#include "platform/line_input.h"
#include "platform/process.h"
#include "settings/editor_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zeb::test {

namespace {

constexpr std::uint16_t ctrl_z = 0x001A, ctrl_y = 0x0019;

// What the macros run: deletions, opened lines, puts, a read, jumps.
constexpr const char key_file[] = ":F3\n\\d 2\n\\o\n\\x 3\n"
                                  ":F4\n\\y 3\n\\J 0\n\\p 0\n\\a\n"
                                  ":F5\n\\r MORE.TXT\n\\J$\n\\x 100\n";
// "more", a line with 日本, an empty line, a last line without its end.
constexpr const char more_text[] = "more one\r\nmore \x93\xfa\x96\x7b\r\n\r\nlast";

// Formats for snprintf, all given one number; those without %d ignore it.
constexpr const char* command_lines[] = {
    "d%d", "x%d", "x",  "o",   "a",   "a%d", "p%d", "y%d", "r MORE.TXT",
    "J%d", "J$",  "/A", "u%d", "U%d", "u",   "U",   "d",
};

// A pair of bytes typed as one kanji is one key code here: lead * 256 + trail.
bool is_pair(std::uint16_t code) {
    return code >= 0x8100 && code < 0xFF00;
}

} // namespace

// The same bytes give the same keys. Each key takes two bytes from next, and a kanji or a command
// line takes a third. The local vi flag follows the F2 keys made so far and starts false, so the
// run has to start out of VI mode too.
std::vector<property_key> property_keys(const std::function<std::uint8_t()>& next, int count) {
    std::vector<property_key> keys;
    bool vi = false;
    static const char plain[] = "ABCXYZ 019.,\xB1\xB2"; // \xB1\xB2: half-width katakana
    for (int i = 0; i < count; ++i) {
        const std::uint8_t choice = next() % 24;
        const std::uint8_t b = next();
        const bool shift = (b & 0x80) != 0;
        switch (choice) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            if (!vi && (b & 1))
                keys.push_back({static_cast<std::uint16_t>('a' + b % 26)});
            else
                keys.push_back({static_cast<std::uint8_t>(plain[b % (sizeof plain - 1)])});
            break;
        case 5:
            // The lead byte falls in 0x88 to 0x9F and the trail in 0x40 to 0x7E. With b = 5 and a
            // next byte of 0x41, the code is 0x8D42, since 0x41 % 0x3F is 2.
            keys.push_back(
                {static_cast<std::uint16_t>((0x88 + b % 0x18) << 8 | (0x40 + next() % 0x3F))});
            break;
        case 6:
            keys.push_back({keys::tab});
            break;
        case 7:
            keys.push_back({keys::enter});
            break;
        case 8:
            keys.push_back({keys::del, (b & 3) == 0});
            break;
        case 9:
            keys.push_back({keys::backspace});
            break;
        case 10:
            keys.push_back({keys::insert, (b & 3) == 0});
            break;
        case 11:
            keys.push_back({b & 1 ? keys::left : keys::right, shift});
            break;
        case 12:
            keys.push_back({b & 1 ? keys::up : keys::down, shift});
            break;
        case 13: {
            constexpr std::uint16_t jumps[] = {keys::home, keys::end, keys::page_up,
                                               keys::page_down};
            keys.push_back({jumps[b % 4], shift});
            break;
        }
        case 14:
            keys.push_back({keys::f2});
            vi = !vi;
            break;
        case 15:
        case 16:
        case 17:
        case 18: {
            char line[32];
            // Mostly 0 to 5, and sometimes 20, to ask for more than there may be: b = 10 gives 4,
            // and b = 15 gives 20. Zero is wanted too, as a count that should do nothing.
            const int number = b % 8 == 7 ? 20 : b % 6;
            std::snprintf(line, sizeof line, command_lines[next() % std::size(command_lines)],
                          number);
            keys.push_back({keys::escape, false, line});
            break;
        }
        case 19:
            // Picks F3, F4 or F5, the keys that key_file gives macros; this needs their codes to
            // follow one another.
            keys.push_back({static_cast<std::uint16_t>(keys::f3 + b % 3)});
            break;
        case 20:
        case 21:
            keys.push_back({ctrl_z});
            break;
        case 22:
            keys.push_back({ctrl_y});
            break;
        default:
            // In VI mode these letters are commands, among them u for undo; otherwise a letter is
            // plain typing.
            if (vi)
                keys.push_back({static_cast<std::uint8_t>("xdoapyhjklu"[b % 11])});
            else
                keys.push_back({static_cast<std::uint16_t>('a' + b % 26)});
            break;
        }
    }
    return keys;
}

namespace {

struct text_state {
    std::string text; // every line, each with its '\n'
    cursor_spot cursor;
    // The cursor counts as part of the state, so an undo that restores the text but not the
    // cursor's place fails.
    bool operator==(const text_state& other) const {
        return text == other.text && cursor.line == other.cursor.line &&
               cursor.col == other.cursor.col;
    }
};

text_state now() {
    text_state state{{}, {edit.current_line, edit.cursor_col}};
    // Stops at the bottom sentinel, the node with nothing below it, whose text is not part of the
    // file.
    for (const line_node* node = store.top_sentinel->down; node->down; node = node->down)
        state.text += node->text;
    return state;
}

// Makes a state readable in a failure message: a line end shows as |, and bytes outside printable
// ASCII as hex, so the lines "a" and 0x93 give a|\x93|. Long texts are cut at 300 characters.
std::string describe(const text_state& state) {
    std::string shown;
    for (char c : state.text) {
        if (c == '\n')
            shown += "|";
        else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            shown += hex;
        } else
            shown += c;
    }
    if (shown.size() > 300) shown = shown.substr(0, 300) + "...";
    return "line " + std::to_string(state.cursor.line) + " col " +
           std::to_string(state.cursor.col) + ": " + shown;
}

// A step as the keys made it: the text and cursor before it and after it.
struct model_step {
    text_state start;
    text_state end;
};

// What a key is expected to do to the history.
struct key_expectation {
    enum class kind { edit, undo, redo } what = kind::edit;
    int count = 0;       // steps to undo or redo
    bool typing = false; // a key that joins a run of typing
    bool back_at_start = false;
    bool back_at_end = false;
};

class property_run : public char_source, public keyboard {
  public:
    explicit property_run(const std::vector<property_key>& keys) : keys_(keys) {}

    // The driver's read: checks what the key before did, then gives the next.
    std::int16_t give_key() {
        // A kanji is given in two reads. Between them the key is only half typed, so the trail
        // byte goes out before any check is made. Zero can mark "none" because trail bytes start
        // at 0x40.
        if (pair_trail_) {
            const std::int16_t trail = pair_trail_;
            pair_trail_ = 0;
            return trail;
        }
        if (started_)
            check_key();
        else
            start_ = state_ = now();
        started_ = true;
        // After a failure the model no longer matches the editor, so the rest of the keys are
        // dropped and the run ends.
        if (!failure.empty()) return static_cast<std::int16_t>(keys::shift_f10);
        const property_key* key = next_key();
        if (!key) return static_cast<std::int16_t>(keys::shift_f10);
        shift_ = key->shift;
        // Must run before the key is handed over: it records the state, mode, step count and bells
        // as they are without the key.
        expect(*key);
        if (key->code == keys::escape) reply_ = key->reply + "\r";
        reply_at_ = 0;
        if (is_pair(key->code)) {
            pair_trail_ = static_cast<std::int16_t>(key->code & 0xFF);
            return static_cast<std::int16_t>(key->code >> 8);
        }
        return static_cast<std::int16_t>(key->code);
    }
    std::int16_t shift_state() const { return shift_ ? 1 : 0; }

    // Replies: the command line after ESC, Enter at every other prompt.
    int next_char() override {
        if (reply_at_ < reply_.size()) return static_cast<unsigned char>(reply_[reply_at_++]);
        return '\r';
    }
    // Keys reach the editor through give_key, so this interface serves only to count the bells.
    key_event next_event(int) override { return {}; }
    void ring_bell() override { ++bells_; }

    // True once every key was given and the check after the last was made.
    bool finished() const { return finished_; }

    std::string failure;

  private:
    // The script's keys, then Ctrl-Z until nothing is left to undo and once
    // more, then Ctrl-Y as far and once more.
    const property_key* next_key() {
        if (next_ < keys_.size()) return &keys_[next_++];
        if (finale_.empty() && !finale_given_) {
            finale_given_ = true;
            end_ = state_;
            // If steps are left to redo when the keys run out, redoing them all goes past this
            // end, and the last text cannot be compared with it.
            end_is_newest_ = redo_.empty();
            // One key more than there are steps, each way, so that the bell at either end is
            // tested as well. With 5 steps to undo and 2 to redo, the finale is 6 Ctrl-Z and then
            // 8 Ctrl-Y, as the 5 undone steps join the 2.
            const std::size_t undos = undo_.size(), redos = undo_.size() + redo_.size();
            finale_.assign(undos + 1, {ctrl_z});
            finale_.insert(finale_.end(), redos + 1, {ctrl_y});
            undo_all_ = undos + 1;
        }
        if (finale_at_ < finale_.size()) return &finale_[finale_at_++];
        finished_ = true;
        return nullptr;
    }

    bool vi_mode() const { return std::strcmp(settings.mode_word, "VI") == 0; }

    // Tells whether the key should join a run of typing, which the history holds as one step. It
    // looks at the mode and cursor as they are now, so it must be asked before the key takes
    // effect.
    bool typing(std::uint16_t code) const {
        if (is_pair(code) || code == keys::tab) return true;
        if (code == keys::backspace) {
            // A backspace belongs to the run only with something before it on its line; at column
            // 0 it does not count as typing.
            return std::min(edit.cursor_col, current_line_end()) > 0;
        }
        if (code < 0x20 || code > 0xFE) return false;
        // In VI mode lower-case letters and these four signs are commands. The range test above
        // also keeps out code 0, which strchr would find at the end of the string.
        if (vi_mode() && ((code >= 'a' && code <= 'z') || std::strchr("!/:?", code))) return false;
        return true;
    }

    void expect(const property_key& key) {
        expected_ = {};
        expected_.typing = typing(key.code);
        const bool finale = next_ > keys_.size() || finale_given_;
        if (key.code == ctrl_z || (vi_mode() && key.code == 'u')) {
            expected_ = {key_expectation::kind::undo, 1};
        } else if (key.code == ctrl_y) {
            expected_ = {key_expectation::kind::redo, 1};
        } else if (key.code == keys::escape && (key.reply[0] == 'u' || key.reply[0] == 'U')) {
            expected_.what =
                key.reply[0] == 'u' ? key_expectation::kind::undo : key_expectation::kind::redo;
            // "u" asks for 1 step, "u20" for 20, and "u0" for none, which should neither change
            // anything nor ring the bell.
            expected_.count = key.reply.size() > 1 ? std::atoi(key.reply.c_str() + 1) : 1;
        }
        if (finale) {
            // finale_at_ already counts the key being given, so this is true for the last Ctrl-Z,
            // and the next line for the last Ctrl-Y.
            expected_.back_at_start = finale_at_ == undo_all_;
            expected_.back_at_end = finale_at_ == finale_.size() && end_is_newest_;
        }
        before_ = state_;
        undo_count_ = steps_to_undo();
        bells_before_ = bells_;
        key_number_ = next_ + finale_at_;
    }

    void fail(const std::string& what) {
        // Only the first failure is kept, since those after it may merely follow from it.
        if (!failure.empty()) return;
        failure = "key " + std::to_string(key_number_) + ": " + what +
                  "\n  before: " + describe(before_) + "\n  after:  " + describe(state_);
    }

    void check_counts() {
        if (steps_to_undo() != static_cast<int>(undo_.size()) ||
            steps_to_redo() != static_cast<int>(redo_.size()))
            fail("the history holds " + std::to_string(steps_to_undo()) + " steps to undo and " +
                 std::to_string(steps_to_redo()) + " to redo, the keys made " +
                 std::to_string(undo_.size()) + " and " + std::to_string(redo_.size()));
    }

    void check_key() {
        // Read first, because all the checks below compare state_ with before_ or with the model.
        state_ = now();
        if (const char* fault = line_store_fault()) fail(std::string("the store: ") + fault);
        switch (expected_.what) {
        case key_expectation::kind::undo:
        case key_expectation::kind::redo:
            check_undo_or_redo(expected_.what == key_expectation::kind::undo);
            break;
        case key_expectation::kind::edit:
            check_edit();
            break;
        }
        if (expected_.back_at_start && state_.text != start_.text)
            fail("every step undone, the text is not the text of the start: " + describe(start_));
        if (expected_.back_at_end && state_.text != end_.text)
            fail("every step redone, the text is not the text of the end: " + describe(end_));
    }

    void check_undo_or_redo(bool undo) {
        // Undo and redo are the same move in opposite directions, so one loop serves both, with
        // the lists changing places.
        auto& from = undo ? undo_ : redo_;
        auto& to = undo ? redo_ : undo_;
        const int wanted = std::max(expected_.count, 0);
        // "u20" with 3 steps held takes 3 and must ring the bell; "u2" takes 2 and must not.
        const int taken = std::min(wanted, static_cast<int>(from.size()));
        text_state expected = before_;
        for (int i = 0; i < taken; ++i) {
            to.push_back(from.back());
            from.pop_back();
            // An undone step leads back to its start and a redone one to its end; the last step
            // moved decides. With none moved, text and cursor must be as before the key.
            expected = undo ? to.back().start : to.back().end;
        }
        if (!(state_ == expected))
            fail(std::string(undo ? "undo" : "redo") + " of " + std::to_string(taken) +
                 " steps should give " + describe(expected));
        const bool bell = bells_ > bells_before_;
        if (bell != (taken < wanted))
            fail(taken < wanted ? "no step left, and no bell" : "a bell, with a step to take");
        check_counts();
        // Typing after an undo or redo must begin a step of its own.
        run_open_ = false;
    }

    void check_edit() {
        // The number of steps the editor added for this key, which the cases below compare with
        // what the model allows.
        const int made = steps_to_undo() - undo_count_;
        const bool changed = state_.text != before_.text;
        if (made == 1) {
            if (expected_.typing && run_open_) fail("a run of typing made two steps");
            // A new step leaves nothing to redo, so the model empties its list as the editor is
            // expected to.
            redo_.clear();
            undo_.push_back({before_, state_});
            run_open_ = expected_.typing;
        } else if (made == 0 && expected_.typing && run_open_) {
            // Only the end moves, while the start stays where the run began: typing a, b, c makes
            // one step, from before the a to after the c.
            undo_.back().end = state_; // the run goes on
        } else if (made == 0) {
            if (changed) fail("a change that no step holds");
            // A key that changes nothing, such as a cursor move, still ends the run, so the next
            // typed character must make a new step.
            run_open_ = false;
        } else {
            // Reached with two or more steps, and also with a negative number, when the key lost
            // steps.
            fail(std::to_string(made) + " steps made by one key");
        }
        check_counts();
    }

    // A reference, so the caller's keys must outlive the run.
    const std::vector<property_key>& keys_;
    std::size_t next_ = 0;
    std::vector<property_key> finale_;
    std::size_t finale_at_ = 0;
    bool finale_given_ = false;
    std::size_t undo_all_ = 0; // the finale's key after which nothing is left to undo
    bool end_is_newest_ = false;

    bool started_ = false;
    bool finished_ = false;
    std::int16_t pair_trail_ = 0;
    bool shift_ = false;
    std::string reply_;
    std::size_t reply_at_ = 0;
    int bells_ = 0, bells_before_ = 0;

    text_state start_, end_, state_, before_;
    key_expectation expected_;
    int undo_count_ = 0;
    std::size_t key_number_ = 0;
    std::vector<model_step> undo_, redo_;
    bool run_open_ = false; // the newest step is a run of typing the next typing key joins
};

// The driver takes plain functions, which carry no object; they find the current run through this
// pointer, so only one run can be active at a time.
property_run* running = nullptr;

std::int16_t give_key() {
    return running->give_key();
}
std::int16_t shift_state() {
    return running->shift_state();
}
std::int16_t nothing() {
    return 0;
}

void write_scratch(const char* name, const char* bytes) {
    // The name is relative, so the file lands in the current directory, replacing one of the same
    // name. The stream closes within this statement, before the editor can read the file.
    std::ofstream(name, std::ios::binary) << bytes;
}

} // namespace

std::string check_undo_property(const std::vector<property_key>& keys) {
    write_scratch("ZEB.KEY", key_file);
    write_scratch("MORE.TXT", more_text);
    std::strcpy(settings.mode_word, "NOVI"); // as the keys were made for
    property_run run(keys);
    running = &run;
    char_source* replies_before = current_char_source();
    driver = {nothing, give_key, give_key, shift_state, nothing, nothing, nothing};
    set_char_source(&run);
    install_keyboard(&run);
    try {
        // The expected way out is not a return but process_ended, thrown when Shift-F10 ends the
        // editor. That needs the exit handler which test_editor::SetUp installs.
        while (key_loop() == 0) {
        }
        run.failure = "the key loop asked for the end";
    } catch (const process_ended& ended) {
        // Shift-F10 after the last key, or an end no key should bring
        if (run.failure.empty() && !run.finished())
            run.failure = "the editor ended (status " + std::to_string(ended.status) + ")";
    }
    // The run is a local object, so the keyboard, the reply source and the pointer must let go of
    // it before this function returns.
    install_keyboard(nullptr);
    set_char_source(replies_before);
    running = nullptr;
    return run.failure;
}

} // namespace zeb::test
