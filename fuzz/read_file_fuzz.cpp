// Reading arbitrary bytes as a DOS text file, under line limits and memory
// budgets from tiny to the program's own. Input: a byte choosing the line
// limit, a byte choosing the budget, a byte of flags (bit 0: read the file
// a second time, below line 0), then the file's bytes.
#include "fuzz_support.h"

#include "buffer/line_store.h"
#include "files/read_file.h"
#include "platform/heap.h"
#include "platform/process.h"
#include "settings/editor_settings.h"

#include <cstdio>
#include <string>

namespace {

using namespace zeb;

constexpr std::int16_t line_limits[] = {0, 1, 2, 3, 5, 17, 100, 10000, 32767, -1};

// Budgets around the reading reserve, a few records apart, and tiny ones in
// which not even the one empty line of an empty file fits.
std::size_t budget_for(std::uint8_t choice) {
    if (choice < 160) return read_reserve - 512 + std::size_t{choice} * 48;
    if (choice < 176) return static_cast<std::size_t>(choice - 160) * 16;
    return default_heap_budget;
}

// The text the file holds as the editor sees it, line breaks aside: CR
// dropped, nothing from Ctrl-Z on, NUL shown as 0x7F, TAB as four spaces.
std::string text_of_file(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        if (c == '\x1A') break;
        if (c == '\r' || c == '\n') continue;
        if (c == '\t')
            text += "    ";
        else
            text += c == '\0' ? static_cast<char>(nul_stand_in) : c;
    }
    return text;
}

std::string text_of_store() {
    std::string text;
    for (line_node* n = store.top_sentinel->down; n != store.bottom_sentinel; n = n->down)
        text.append(n->text, text_length(n->text) - 1);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::input in(data, size);
    const std::int16_t limit = line_limits[in.byte() % std::size(line_limits)];
    const std::size_t budget = budget_for(in.byte());
    const bool twice = in.byte() & 1;
    const std::string bytes = in.bytes(size);
    fuzz::start_afresh(limit);
    heap_set_budget(budget);
    try {
        fuzz::read_first_file(bytes);
        fuzz::check_store("the first read");
        if (edit.current_line != 0) fuzz::fail("the first read", "line 0 is not current");
        fuzz::check_window("the first read");
        // Nothing is lost when neither the limit nor the memory can bind.
        if (budget == default_heap_budget && limit >= 10000 &&
            text_of_store() != text_of_file(bytes))
            fuzz::fail("the first read", "the lines do not hold the file's text");
        if (twice) {
            const std::int16_t before = store.line_count;
            read_file(fuzz::scratch_file(bytes));
            fuzz::check_store("the second read");
            if (edit.current_line != 0) fuzz::fail("the second read", "the position moved");
            if (store.line_count < before) fuzz::fail("the second read", "lines were lost");
        }
    } catch (const process_ended& ended) {
        // Only an empty store without a record for its one line ends the
        // editor while reading.
        if (store.line_count != 0 || ended.status != 0)
            fuzz::fail("reading", "the editor ended with lines in the store");
    }
    return 0;
}
