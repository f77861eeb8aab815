// What the user can take back: every change of the text, kept in steps (what
// one key changed: a command, a macro run, Enter; a run of typing is one
// step), undone and redone exactly, with the cursor where it stood before or
// after the step. The rings are a history of their own, and nothing here
// touches them. The store's three changes (line_store.h) tell the history of
// every change; the key loop marks where keys begin and end.
#pragma once

#include "platform/heap.h"

#include <cstddef>
#include <cstdint>

namespace zeb {

// Verdict of undo_step and redo_step when there is no step to take.
constexpr int no_step = -4;

// What the history may hold: an eighth of the heap's budget, 8 MiB. It is
// counted apart from the heap, whose records it never takes, so that an
// edit never fails because of it; when it is full the oldest steps go.
constexpr std::size_t history_budget = default_heap_budget / 8;

struct cursor_spot {
    std::int16_t line; // current_line
    std::int16_t col;  // cursor_col, as it stood (it may lie past the line end)
};

// A key begins: the cursor now is where an undo of what the key changes
// puts it back.
void key_begins();
// The key types (a character, a kanji, a Tab, Backspace within a line):
// what it changes joins the step of the keys before it when they typed too.
// Called before the key changes anything.
void key_types();
// The key is done: the cursor now is where a redo of its step puts it. A
// step of typing stays open for the next key.
void key_ends();

// Told by the store's three changes, before the store changes (old_text
// still stands in the line). Line indexes are those of the moment.
void note_text_change(std::int16_t index, const char* old_text, const char* new_text);
void note_line_added(std::int16_t index, const char* text);
void note_line_removed(std::int16_t index, const char* text);

// Take back the newest step: the text as it was before it, current_line,
// current_node and cursor_col where they were (the window is the caller's
// to place). Returns 0, no_step, or no_memory when there are not the
// records for the lines it brings back (then nothing changes). redo_step
// makes the step undone last again, the cursor where it was after it. A
// step open for typing is closed first; the rings are left alone.
int undo_step();
int redo_step();

// Steps that undo_step can take back now (an open step once it changed
// something) and that redo_step can make again.
int steps_to_undo();
int steps_to_redo();
// Bytes the history holds, as counted against its budget.
std::size_t history_bytes();

// True when the text differs from what was last read into an empty store
// or written to settings.file_name: a change since then that was not undone.
bool text_changed();
// The text as it stands is what the file holds now (a write, a first read).
void note_text_saved();

// No step to undo or redo, nothing open, the text as it stands unchanged
// (a new store). The budget stays.
void reset_history();
// A smaller or larger budget (tests); the steps held are forgotten.
void set_history_budget(std::size_t bytes);

} // namespace zeb
