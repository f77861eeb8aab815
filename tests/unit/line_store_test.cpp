#include "buffer/line_store.h"

#include "platform/heap.h"
#include "test_editor.h"

#include <cstring>

namespace zeb::test {

class line_store_test : public test_editor {
  protected:
    // The index of a node, counted from line 0.
    int index_of(line_node* node) {
        int i = 0;
        for (line_node* n = store.top_sentinel->down; n != node; n = n->down) ++i;
        return i;
    }
    std::vector<std::string> ten_lines() {
        std::vector<std::string> texts;
        for (int i = 0; i < 10; ++i) texts.push_back("line " + std::to_string(i));
        return texts;
    }
};

TEST_F(line_store_test, fresh_store_is_two_linked_sentinels) {
    EXPECT_EQ(store.top_sentinel->down, store.bottom_sentinel);
    EXPECT_EQ(store.bottom_sentinel->up, store.top_sentinel);
    EXPECT_EQ(store.top_sentinel->up, nullptr);
    EXPECT_EQ(store.bottom_sentinel->down, nullptr);
    EXPECT_STREQ(store.top_sentinel->text, "\n");
    EXPECT_EQ(store.line_count, 0);
    EXPECT_EQ(edit.current_node, store.top_sentinel);
}

TEST_F(line_store_test, find_line_takes_the_shortest_walk_and_never_leaves_the_lines) {
    load_lines(ten_lines());
    struct row {
        int current, wanted, expected;
    } rows[] = {
        {2, 2, 2}, {2, 5, 5}, {2, 6, 6},  {6, 3, 3},  {6, 2, 2},
        {0, 9, 9}, {9, 0, 0}, {4, -5, 0}, {4, 10, 9}, {4, 200, 9},
    };
    for (const row& r : rows) {
        go_to_line(r.current);
        EXPECT_EQ(index_of(find_line(static_cast<std::int16_t>(r.wanted))), r.expected)
            << "from " << r.current << " to " << r.wanted;
        EXPECT_EQ(edit.current_line, r.current);
    }
    go_to_line(3);
    EXPECT_EQ(find_line(3), edit.current_node);
}

TEST_F(line_store_test, find_line_ties_walk_from_the_end_above_and_from_the_cursor_below) {
    load_lines(ten_lines());
    // A corrupted link on a walk that must not be taken shows which walk ran.
    go_to_line(2);
    line_node* line3 = edit.current_node->down;
    edit.current_node->down = nullptr; // a walk from the current line would crash
    line_node* found = find_line(6);   // 4 < 4 is false: walks up from line 9
    edit.current_node->down = line3;
    EXPECT_EQ(index_of(found), 6);
    go_to_line(6);
    line_node* first = store.top_sentinel->down;
    store.top_sentinel->down = nullptr; // a walk from line 0 would crash
    found = find_line(3);               // 3 > 3 is false: walks up from the current line
    store.top_sentinel->down = first;
    EXPECT_EQ(index_of(found), 3);
}

TEST_F(line_store_test, new_line_node_keeps_the_editing_reserve) {
    heap_set_budget(sizeof(line_node) + edit_reserve);
    EXPECT_NE(new_line_node(), nullptr) << "exactly 5120 left must pass";
    heap_set_budget(sizeof(line_node) + edit_reserve - 1);
    EXPECT_EQ(new_line_node(), nullptr) << "5119 left must fail";
    heap_set_budget(0);
    EXPECT_EQ(new_line_node(), nullptr);
}

// One break of each rule, on a three-line store with line 1 current; each is
// named with the line it is found at, and mending it leaves none.
TEST_F(line_store_test, the_invariant_names_the_first_rule_broken) {
    struct row {
        const char* fault;
        void (*breaks)();
    } rows[] = {
        {nullptr, [] {}},
        {"top sentinel broken", [] { store.top_sentinel->up = store.bottom_sentinel; }},
        {"bottom sentinel broken", [] { store.bottom_sentinel->down = store.top_sentinel; }},
        {"line 1: links disagree", [] { find_line(2)->up = find_line(0); }},
        {"line 2: no NUL at index 79", [] { find_line(2)->text[line_text_size - 1] = 'x'; }},
        {"line 0: no '\\n' before its NUL", [] { std::strcpy(find_line(0)->text, "a"); }},
        {"line 0: a '\\n' inside", [] { std::strcpy(find_line(0)->text, "a\nb\n"); }},
        {"line_count 4 but 3 lines", [] { store.line_count = 4; }},
        {"more lines than line_count", [] { store.line_count = 2; }},
        {"current_node is not line current_line", [] { edit.current_node = find_line(0); }},
        {"current_line is not a line of the file", [] { edit.current_line = 3; }},
        {"current_line is not a line of the file", [] { edit.current_line = -1; }},
    };
    for (const row& r : rows) {
        load_lines({"a", "b", "c"});
        go_to_line(1);
        r.breaks();
        const char* fault = line_store_fault();
        EXPECT_STREQ(fault, r.fault);
    }
    init_line_store();
    edit.current_line = -1;
    EXPECT_EQ(line_store_fault(), nullptr) << "an empty store before the first read";
}

} // namespace zeb::test
