// The history: steps of line-range changes, recorded as the store changes
// and played back in either direction through the store's own changes.
#include "buffer/history.h"

#include "buffer/line_store.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace zeb {

namespace {

// Lines [index, index + old_count) of the text before the change became
// lines [index, index + new_count) after it. Each side holds its texts one
// after another, each ending in its '\n', which no text holds inside:
//
//   Enter at column 1 of line 4 "abc":  index 4, old "abc\n" (1 line),
//                                       new "a\nbc\n" (2 lines)
struct line_change {
    std::int16_t index;
    std::int16_t old_count;
    std::int16_t new_count;
    std::string old_lines;
    std::string new_lines;
};

// Each state of the text that a step leads to has a label of its own, so
// that the text is unchanged exactly when its label is the one it had when
// it was last saved, also after an undo back to that state.
using text_label = std::uint64_t;

struct history_step {
    cursor_spot before{};             // where undo puts the cursor
    cursor_spot after{};              // where redo puts it
    text_label label_before = 0;      // the text's label before the step
    text_label label = 0;             // and after it
    std::vector<line_change> changes; // in the order they were made
    std::size_t bytes = 0;            // what it holds, counted against the budget
    bool typing = false;              // a run of typing, open for the next typing key
};

std::deque<history_step> steps; // oldest first: [0, done) undone next, [done, end) redone
std::size_t done = 0;
std::size_t bytes_held = 0; // of the steps in `steps`
std::size_t budget = history_budget;

history_step open; // the step being recorded
bool step_open = false;
bool step_lost = false; // it outgrew the whole budget: nothing of it is kept

bool in_key = false;           // between key_begins and key_ends
bool key_typing = false;       // the key said it types
bool changed_this_key = false; // the open step changed during this key
cursor_spot key_start{};       // the cursor as the key began
bool replaying = false;        // undo or redo is changing the store

text_label next_label = 1;
text_label label_now = 0; // the text's label while no open step has changed it
text_label saved_label = 0;

cursor_spot cursor_now() {
    return {edit.current_line, edit.cursor_col};
}

text_label current_label() {
    return step_open && !open.changes.empty() ? open.label : label_now;
}

std::size_t text_bytes(const line_change& change) {
    return change.old_lines.capacity() + change.new_lines.capacity();
}

void forget_steps() {
    steps.clear();
    done = 0;
    bytes_held = 0;
}

void drop_redo_steps() {
    for (; steps.size() > done; steps.pop_back()) bytes_held -= steps.back().bytes;
}

void forget_open_step() {
    step_open = false;
    step_lost = false;
    open = {};
}

void open_step(bool typing) {
    open = {};
    open.before = key_start;
    open.label_before = label_now;
    open.label = next_label++;
    open.bytes = sizeof(history_step);
    open.typing = typing;
    step_open = true;
}

// The history could not have the memory it asked for (the system's, not
// the heap's): nothing of it is kept, the text counts as changed, and the
// edit goes on without it.
void drop_history() {
    forget_steps();
    label_now = next_label++;
    if (!step_open) return;
    open.changes = {};
    open.bytes = sizeof(history_step);
    step_lost = true;
}

// The open step joins the steps that can be undone, unless it changed
// nothing; the cursor now is where a redo of it ends when it changed
// something during this key.
void finish_open_step() {
    if (!step_open) return;
    if (changed_this_key) open.after = cursor_now();
    const bool kept = !step_lost && !open.changes.empty();
    if (kept) {
        try {
            steps.push_back(std::move(open));
            label_now = steps.back().label;
            bytes_held += steps.back().bytes;
            done = steps.size();
        } catch (const std::bad_alloc&) {
            drop_history();
        }
    }
    forget_open_step();
}

// The oldest steps go while the history holds more than its budget; a
// step that alone outgrows it is dropped whole, and nothing before or in
// it can be undone. Called with no step to redo.
void keep_within_budget() {
    while (bytes_held + open.bytes > budget && !steps.empty()) {
        bytes_held -= steps.front().bytes;
        steps.pop_front();
        --done;
    }
    if (open.bytes <= budget) return;
    label_now = open.label;
    open.changes = {};
    open.bytes = sizeof(history_step);
    step_lost = true;
}

// A change outside any key (a first read, a test) is recorded nowhere,
// and nothing before it can be undone.
[[gnu::always_inline]] inline void change_outside_a_key() {
    if (!steps.empty()) forget_steps();
    if (step_open) forget_open_step();
    label_now = next_label++;
}

// The step a change of the store goes into, or nullptr when it is not
// recorded: during a replay, in a step already lost, or outside any key
// (a first read, a test), after which nothing before it can be undone.
history_step* step_for_change() {
    if (!in_key) {
        change_outside_a_key();
        return nullptr;
    }
    if (step_open && open.typing && !key_typing) finish_open_step();
    if (!step_open) open_step(key_typing);
    changed_this_key = true;
    if (step_lost) return nullptr;
    if (open.changes.empty()) drop_redo_steps(); // a new change: what was undone is gone
    return &open;
}

// Where line k of texts (count lines) begins; k == count is the end. The
// walk starts from the nearer end, so that a change at the bottom of a
// range as long as a file (a put, a read) costs one line.
std::size_t line_start(const std::string& texts, int count, int k) {
    std::size_t at = 0;
    if (k <= count / 2) {
        for (int i = 0; i < k; ++i) at = texts.find('\n', at) + 1;
        return at;
    }
    at = texts.size();
    for (int i = count; i > k; --i) at = at >= 2 ? texts.rfind('\n', at - 2) + 1 : 0;
    return at;
}

std::size_t line_length(const std::string& texts, std::size_t start) {
    return texts.find('\n', start) + 1 - start;
}

void add_change(std::int16_t index, const char* old_text, std::int16_t old_count,
                const char* new_text, std::int16_t new_count) {
    line_change change{index, old_count, new_count, old_text, new_text};
    // A line being typed in takes each key without a new allocation.
    if (new_count == 1) change.new_lines.reserve(line_text_size);
    open.bytes += sizeof(line_change) + text_bytes(change);
    open.changes.push_back(std::move(change));
    keep_within_budget();
}

// The last change has grown from `was` bytes of text.
void grown(const line_change& change, std::size_t was) {
    open.bytes += text_bytes(change) - was;
    keep_within_budget();
}

} // namespace

void key_begins() {
    in_key = true;
    key_typing = false;
    changed_this_key = false;
    key_start = cursor_now();
}

void key_types() {
    key_typing = true;
    if (step_open && !open.typing) finish_open_step();
    if (!step_open) open_step(true);
}

void key_ends() {
    in_key = false;
    if (!step_open) return;
    if (changed_this_key) open.after = cursor_now();
    if (!open.typing || !key_typing) finish_open_step();
}

namespace {

// The step a change of the store goes into, and in last its newest change
// (nullptr while it has none); false when the change is not recorded.
bool recording(line_change*& last) {
    if (replaying) return false;
    history_step* step = step_for_change();
    if (!step) return false;
    last = step->changes.empty() ? nullptr : &step->changes.back();
    return true;
}

// Line index of the text now is a line of the change's new side.
bool on_new_side(const line_change& change, int index) {
    return index >= change.index && index < change.index + change.new_count;
}

// Where that line's text begins among the new side's texts.
std::size_t new_side_start(const line_change& change, int index) {
    return line_start(change.new_lines, change.new_count, index - change.index);
}

} // namespace

void note_text_change(std::int16_t index, const char* old_text, const char* new_text) {
    try {
        line_change* last;
        if (std::strcmp(old_text, new_text) == 0 || !recording(last)) return;
        if (last && on_new_side(*last, index)) { // a line it made or changed: its newest text
            const std::size_t was = text_bytes(*last), start = new_side_start(*last, index);
            last->new_lines.replace(start, line_length(last->new_lines, start), new_text);
            grown(*last, was);
        } else if (last && index == last->index + last->new_count) { // the line below joins it
            const std::size_t was = text_bytes(*last);
            last->old_lines += old_text;
            ++last->old_count;
            last->new_lines += new_text;
            ++last->new_count;
            grown(*last, was);
        } else {
            add_change(index, old_text, 1, new_text, 1);
        }
    } catch (const std::bad_alloc&) {
        drop_history();
    }
}

namespace {

[[gnu::noinline]] void record_line_added(std::int16_t index, const char* text) {
    try {
        line_change* last;
        if (!recording(last)) return;
        if (last && index >= last->index && index <= last->index + last->new_count) {
            const std::size_t was = text_bytes(*last);
            last->new_lines.insert(new_side_start(*last, index), text);
            ++last->new_count;
            grown(*last, was);
        } else {
            add_change(index, "", 0, text, 1);
        }
    } catch (const std::bad_alloc&) {
        drop_history();
    }
}

} // namespace

void note_line_added(std::int16_t index, const char* text) {
    // A file read at start-up tells one line after another: cheaply.
    if (!in_key && !replaying)
        change_outside_a_key();
    else
        record_line_added(index, text);
}

void note_line_removed(std::int16_t index, const char* text) {
    try {
        line_change* last;
        if (!recording(last)) return;
        if (last && on_new_side(*last, index)) { // a line it made or changed goes again
            const std::size_t was = text_bytes(*last), start = new_side_start(*last, index);
            last->new_lines.erase(start, line_length(last->new_lines, start));
            if (--last->new_count == 0 && last->old_count == 0) { // made and gone: no change
                open.bytes -= sizeof(line_change) + was;
                open.changes.pop_back();
                return;
            }
            grown(*last, was);
        } else if (last && index == last->index + last->new_count) { // the line below goes
            const std::size_t was = text_bytes(*last);
            last->old_lines += text;
            ++last->old_count;
            grown(*last, was);
        } else {
            add_change(index, text, 1, "", 0);
        }
    } catch (const std::bad_alloc&) {
        drop_history();
    }
}

namespace {

// Records taken for a replay before it changes anything, and the records of
// the lines it takes out, given back to the heap at its end.
class spare_records {
  public:
    spare_records() = default;
    spare_records(const spare_records&) = delete;
    spare_records& operator=(const spare_records&) = delete;
    ~spare_records() {
        while (first_) give_back_line_node(take());
    }
    // False when the heap (its edit reserve kept) has not that many.
    bool take_from_heap(int count) {
        for (; count > 0; --count) {
            line_node* node = new_line_node();
            if (!node) return false;
            keep(node);
        }
        return true;
    }
    void keep(line_node* node) {
        node->down = first_;
        first_ = node;
    }
    line_node* take() {
        line_node* node = first_;
        first_ = node->down;
        return node;
    }

  private:
    line_node* first_ = nullptr;
};

// Lines [index, index + gone) become the count lines of texts: as many as
// both have are overwritten, the rest taken out or added. The edit position
// is left on line index - 1 (the top sentinel for line 0), which the change
// does not move, so that find_line serves the next change.
void replace_lines(std::int16_t index, int gone, const std::string& texts, int count,
                   spare_records& spares) {
    line_node* above =
        index == 0 ? store.top_sentinel : find_line(static_cast<std::int16_t>(index - 1));
    line_node* node = above->down;
    char text[line_text_size];
    std::size_t at = 0;
    const auto next_text = [&] {
        const std::size_t length = line_length(texts, at);
        std::memcpy(text, texts.data() + at, length);
        text[length] = '\0';
        at += length;
    };
    int k = 0;
    for (; k < gone && k < count; ++k, node = node->down) {
        next_text();
        set_line_text(node, static_cast<std::int16_t>(index + k), text);
    }
    for (int left = gone - k; left > 0; --left) {
        line_node* below = node->down;
        remove_line(node, static_cast<std::int16_t>(index + k));
        spares.keep(node);
        node = below;
    }
    for (line_node* last = node->up; k < count; ++k) {
        line_node* fresh = spares.take();
        next_text();
        std::memcpy(fresh->text, text, std::strlen(text) + 1);
        fresh->text[line_text_size - 1] = '\0';
        add_line(fresh, last, static_cast<std::int16_t>(index + k));
        last = fresh;
    }
    edit.current_line = static_cast<std::int16_t>(index - 1);
    edit.current_node = above;
}

// Play a step's changes back (undo: the newest first, each from its new
// lines to its old ones) or forward again (redo). The records the lines
// brought back need are taken first, the most that any point of the replay
// wants, so that it either runs whole or changes nothing (no_memory).
int replay(const history_step& step, bool undo) {
    const auto each_change = [&](auto&& act) {
        if (undo)
            std::for_each(step.changes.rbegin(), step.changes.rend(), act);
        else
            std::for_each(step.changes.begin(), step.changes.end(), act);
    };
    int need = 0, balance = 0;
    each_change([&](const line_change& change) {
        balance += undo ? change.old_count - change.new_count : change.new_count - change.old_count;
        need = std::max(need, balance);
    });
    spare_records spares;
    if (!spares.take_from_heap(need)) return no_memory;
    replaying = true;
    each_change([&](const line_change& change) {
        if (undo)
            replace_lines(change.index, change.new_count, change.old_lines, change.old_count,
                          spares);
        else
            replace_lines(change.index, change.old_count, change.new_lines, change.new_count,
                          spares);
    });
    replaying = false;
    return 0;
}

void move_to(cursor_spot spot) {
    edit.current_node = find_line(spot.line);
    edit.current_line = spot.line;
    edit.cursor_col = spot.col;
    // What the rest of this key changes (a macro goes on) is a step of its own.
    key_start = spot;
    changed_this_key = false;
}

} // namespace

int undo_step() {
    finish_open_step();
    if (done == 0) return no_step;
    const history_step& step = steps[done - 1];
    if (const int verdict = replay(step, true); verdict != 0) return verdict;
    --done;
    label_now = step.label_before;
    move_to(step.before);
    return 0;
}

int redo_step() {
    finish_open_step();
    if (done == steps.size()) return no_step;
    const history_step& step = steps[done];
    if (const int verdict = replay(step, false); verdict != 0) return verdict;
    ++done;
    label_now = step.label;
    move_to(step.after);
    return 0;
}

int steps_to_undo() {
    return static_cast<int>(done) + (step_open && !open.changes.empty() ? 1 : 0);
}

int steps_to_redo() {
    return static_cast<int>(steps.size() - done);
}

std::size_t history_bytes() {
    return bytes_held + (step_open ? open.bytes : 0);
}

bool text_changed() {
    return current_label() != saved_label;
}

void note_text_saved() {
    saved_label = current_label();
}

void reset_history() {
    forget_steps();
    forget_open_step();
    in_key = key_typing = changed_this_key = replaying = false;
    label_now = saved_label = next_label++;
}

void set_history_budget(std::size_t bytes) {
    label_now = current_label();
    forget_steps();
    forget_open_step();
    budget = bytes;
}

} // namespace zeb
