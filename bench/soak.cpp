// A long editing session in the editor's own process: random edits, yanks,
// puts and deletes of large groups on a text of about 10,000 lines, under
// the default heap budget. It checks that no operation is ever refused for
// want of memory and that memory in use stays within a fixed bound, and
// prints the figures.
//
//   soak [EDITS [SEED]]    (1,000,000 edits by default)
//
// Exit status 0 when every check held, 1 otherwise.
#include "buffer/editing.h"
#include "buffer/line_store.h"
#include "buffer/rings.h"
#include "buffer/yank.h"
#include "files/fresh_start.h"
#include "platform/heap.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

using namespace zeb;

constexpr int start_lines = 10000;
constexpr int fewest_lines = 6000, most_lines = 14000; // where the text is kept
constexpr int largest_group = 5000;
constexpr int group_share = 10; // percent of the steps that move groups
constexpr long check_every = 20000;

// The most records in use at once: the text at its largest (most_lines and
// one group put on top), both rings full of the largest groups, and the
// two sentinels of the store.
constexpr std::size_t record_bound =
    std::size_t{most_lines + largest_group} + 2 * ring_slots * (largest_group + 2) + 2;
constexpr std::size_t byte_bound = record_bound * ((sizeof(line_node) + 15) & ~std::size_t{15});

struct random_numbers {
    std::uint64_t state;
    std::uint32_t operator()(std::uint32_t below) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state % below);
    }
};

struct figures {
    long refused = 0; // verdicts of no_memory or store_full
    long groups_moved = 0;
    std::size_t peak_in_use = 0; // bytes of the budget in use at most
    const char* fault = nullptr;
};

// A text of start_lines random lines, typed in as a user would, from the
// one empty line that a read of an empty file leaves.
void type_text(random_numbers& next) {
    line_node* first = new_line_node();
    if (!first) std::abort();
    std::memcpy(first->text, "\n", 2);
    first->text[line_text_size - 1] = '\0';
    link_below(first, store.top_sentinel);
    store.line_count = 1;
    edit = {0, first, 0, 0, 1, 0};
    for (int i = 0; i < start_lines; ++i) {
        for (int b = static_cast<int>(next(60)); b > 0; --b, ++edit.cursor_col)
            insert_char(static_cast<char>('a' + next(26)));
        if (i + 1 < start_lines && split_line() != 0) std::abort();
    }
}

void go_to(std::int16_t line, random_numbers& next) {
    edit.current_node = find_line(line);
    edit.current_line = line;
    edit.window_row = 0;
    edit.screen_row = 1;
    const std::int16_t end = static_cast<std::int16_t>(text_length(edit.current_node->text) - 1);
    edit.cursor_col = static_cast<std::int16_t>(next(static_cast<std::uint32_t>(end) + 1));
    // Never on a second byte: the text is ASCII, so any column will do.
}

// One step of editing, as the key loop and the commands run them; the
// verdict of the store's operation.
int edit_step(random_numbers& next, figures& f) {
    const std::int16_t lines = store.line_count;
    const bool groups = next(100) < group_share;
    // Groups anywhere; edits near the line before, as a user makes them.
    int line = groups ? static_cast<int>(next(static_cast<std::uint32_t>(lines)))
                      : edit.current_line + static_cast<int>(next(101)) - 50;
    line = line < 0 ? 0 : line >= lines ? lines - 1 : line;
    go_to(static_cast<std::int16_t>(line), next);
    if (groups) {
        ++f.groups_moved;
        const auto count = static_cast<std::int16_t>(1 + next(largest_group));
        const std::uint32_t choice = lines > most_lines ? 0 : lines < fewest_lines ? 2 : next(3);
        if (choice == 0) return delete_lines(count);
        if (choice == 1) return yank_lines(count);
        // A group from a filled slot of either ring (slot 0 while none is).
        const line_ring& ring = next(2) == 0 ? yank_ring : delete_ring;
        auto slot = static_cast<std::int16_t>(next(ring_slots));
        if (!ring.slots[slot]) slot = 0;
        return put_group(ring, slot);
    }
    switch (next(4)) {
    case 0:
        return line_room() > 0 ? insert_char(static_cast<char>('A' + next(26))) : 0;
    case 1:
        return delete_chars(static_cast<std::int16_t>(1 + next(3)));
    case 2:
        edit.cursor_col = static_cast<std::int16_t>(text_length(edit.current_node->text) - 1);
        return delete_chars(1); // a join
    default:
        return lines < most_lines ? split_line() : 0;
    }
}

long max_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    const long edits = argc > 1 ? std::atol(argv[1]) : 1000000;
    random_numbers next{argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 88172645463325252ull};
    if (next.state == 0) next.state = 1;
    heap_set_budget(default_heap_budget);
    if (start_fresh() != 0) return 1;
    type_text(next);

    figures f;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 1; i <= edits && !f.fault; ++i) {
        const int verdict = edit_step(next, f);
        if (verdict == no_memory || verdict == store_full) ++f.refused;
        const std::size_t in_use = default_heap_budget - heap_free_bytes();
        if (in_use > f.peak_in_use) f.peak_in_use = in_use;
        if (i % check_every == 0 || i == edits) f.fault = line_store_fault();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const bool within =
        f.peak_in_use <= byte_bound && heap_mapped_bytes() <= byte_bound + (1 << 20);
    std::printf("edits: %ld (%ld of them moving groups of up to %d lines)\n", edits, f.groups_moved,
                largest_group);
    std::printf("lines at the end: %d\n", store.line_count);
    std::printf("refused for want of memory or room: %ld\n", f.refused);
    std::printf("heap in use at most: %.1f MiB (bound %.1f MiB, budget %.1f MiB)\n",
                f.peak_in_use / 1048576.0, byte_bound / 1048576.0, default_heap_budget / 1048576.0);
    std::printf("heap mapped: %.1f MiB\n", heap_mapped_bytes() / 1048576.0);
    std::printf("peak RSS: %.1f MiB\n", max_rss_kib() / 1024.0);
    std::printf("time: %.2f s\n", seconds);
    if (f.fault) std::printf("the store broke: %s\n", f.fault);
    const bool held = f.refused == 0 && within && !f.fault;
    std::printf("%s\n", held ? "soak held" : "soak FAILED");
    return held ? 0 : 1;
}
