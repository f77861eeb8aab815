// The screen-truth fuzzer: the editor runs in this process on the terminal
// console, its output goes into the strict terminal model, and random keys
// (motions, edits, typing ASCII and kanji, page moves, VI mode, resizes,
// undo and redo, and the commands of the prompt that touch neither files
// nor shells) go in.
// Whenever the key loop waits for a key, the screen-truth check holds.
#pragma once

#include <string>

namespace zeb::test {

struct screen_fuzz_result {
    long keys = 0;       // keys handled
    std::string failure; // "" when the screen told the truth after every key
    std::string trail;   // the last keys, for the report
};

// One run of up to keys keys from a seed, on a screen of rows x columns.
// Without undo_keys, no Ctrl-Z or Ctrl-Y: the keys of a run kept from before
// they were among the keys.
screen_fuzz_result run_screen_fuzz(unsigned seed, long keys, int rows, int columns,
                                   bool undo_keys = true);

} // namespace zeb::test
