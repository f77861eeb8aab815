/*
 * Gives each unit test an editor whose global state has been set afresh. SetUp installs the
 * fixture's virtual console, resets the heap budget and the editor, and points the one shared
 * reply source at the fixture's queue; TearDown takes the reply source, exit handler and console
 * out again. Whenever the editor starts to read a reply line, the source records what stood before
 * the cursor, and prompts() hands those records over. load_lines and go_to_line set the global
 * store and edit state directly, so the store must be filled before a line is chosen.
 */
#include "test_editor.h"

#include "files/fresh_start.h"
#include "platform/heap.h"
#include "platform/line_input.h"
#include "platform/process.h"
#include "settings/editor_settings.h"

#include <cstring>

namespace zeb::test {

namespace {

std::vector<std::string> prompt_texts;

// The cursor's row up to the cursor, without trailing blanks.
std::string text_before_cursor() {
    // The cast is unchecked: it holds only while the installed console is a virtual_console, as
    // SetUp arranges.
    auto& screen = static_cast<virtual_console&>(the_console());
    std::string row = screen.row_bytes(screen.cursor_row()).substr(0, screen.cursor_column() - 1);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    row.erase(0, row.find_first_not_of(' ') == std::string::npos ? row.size()
                                                                 : row.find_first_not_of(' '));
    return row;
}

// Replies come from the running test's queue.
class queued_source : public char_source {
  public:
    std::deque<std::string>* queue = nullptr;
    std::string current;
    std::size_t at = 0;
    bool in_line = false;
    int next_char() override {
        // A reply is taken from the queue only when a new line begins, so the prompt is recorded
        // once per line. A reply "ab" is read as 'a', 'b', '\r'; an empty queue gives '\r' alone.
        if (!in_line) {
            current = queue && !queue->empty() ? queue->front() : std::string();
            if (queue && !queue->empty()) queue->pop_front();
            current += '\r';
            prompt_texts.push_back(text_before_cursor());
            at = 0;
            in_line = true;
        }
        // Unsigned, so that a byte from 0x80 up is not returned as a negative number.
        unsigned char byte = static_cast<unsigned char>(current[at++]);
        if (at == current.size()) in_line = false;
        return byte;
    }
};

queued_source source;

// As the program's own end: the process-end steps run (the driver's
// restore), then the test sees the end.
[[noreturn]] void throw_ended(int status) {
    run_process_end_hooks();
    throw process_ended{status};
}

} // namespace

void test_editor::SetUp() {
    install_console(&screen);
    heap_set_budget(default_heap_budget);
    set_exit_handler(throw_ended);
    start_fresh();
    settings.screen_height = 25;
    settings.screen_width = 80;
    settings.text_rows = 23;
    source.queue = &replies;
    // The source outlives each test, and one that ended in the middle of a reply would leave the
    // rest of it to the next.
    source.in_line = false;
    prompt_texts.clear();
    set_char_source(&source);
}

void test_editor::TearDown() {
    set_char_source(nullptr);
    set_exit_handler(nullptr);
    install_console(nullptr);
}

void test_editor::load_lines(const std::vector<std::string>& texts) {
    init_line_store();
    line_node* below = store.top_sentinel;
    for (const std::string& text : texts) {
        auto* node = static_cast<line_node*>(heap_take(sizeof(line_node)));
        std::memset(node->text, 0, sizeof node->text);
        std::snprintf(node->text, sizeof node->text, "%s\n", text.c_str());
        link_below(node, below);
        below = node;
        ++store.line_count;
    }
    edit.current_line = 0;
    edit.current_node = store.top_sentinel->down;
    edit.window_row = 0;
    edit.screen_row = 1;
    edit.cursor_col = 0;
}

std::string test_editor::screen_text() const {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += screen.row_trimmed(row) + "\n";
    return text;
}

std::vector<std::string> test_editor::lines() const {
    std::vector<std::string> texts;
    // The node with nothing below it is the bottom sentinel, not a line.
    for (line_node* n = store.top_sentinel->down; n && n->down; n = n->down) {
        std::string text = n->text;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        texts.push_back(text);
    }
    return texts;
}

void test_editor::go_to_line(int n, int column) {
    line_node* node = store.top_sentinel->down;
    // Nothing stops at the last line here: n must be the number of a line in the store.
    for (int i = 0; i < n; ++i) node = node->down;
    edit.current_line = static_cast<std::int16_t>(n);
    edit.current_node = node;
    edit.cursor_col = static_cast<std::int16_t>(column);
    int row = n < settings.text_rows ? n : settings.text_rows - 1;
    edit.window_row = static_cast<std::int16_t>(row);
    edit.screen_row = static_cast<std::int16_t>(row + 1);
}

void test_editor::reply(const std::string& line) {
    replies.push_back(line);
}

std::vector<std::string> test_editor::prompts() {
    std::vector<std::string> texts;
    texts.swap(prompt_texts);
    return texts;
}

::testing::AssertionResult store_is_consistent() {
    if (const char* fault = line_store_fault()) return ::testing::AssertionFailure() << fault;
    return ::testing::AssertionSuccess();
}

} // namespace zeb::test
