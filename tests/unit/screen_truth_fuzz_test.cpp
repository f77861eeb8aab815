// The screen-truth fuzzer in every test run: some ten thousand random keys
// on screens of several sizes, each followed by the screen-truth check.
// ZEB_SCREEN_FUZZ_SECONDS makes it run that long instead, and
// ZEB_SCREEN_FUZZ_SEED start from another seed than 1 (fuzz/run.sh).
#include "screen_fuzz.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zeb::test {
namespace {

TEST(screen_truth_fuzz, random_keys_leave_the_screen_true) {
    const char* seconds_text = std::getenv("ZEB_SCREEN_FUZZ_SECONDS");
    const double seconds = seconds_text ? std::atof(seconds_text) : 0;
    const long min_keys = 12000;
    struct size {
        int rows, columns;
    };
    const size sizes[] = {{25, 80}, {25, 80}, {8, 80}, {5, 40}, {30, 100}, {4, 80}};
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const char* seed_text = std::getenv("ZEB_SCREEN_FUZZ_SEED");
    const unsigned first_seed =
        seed_text ? static_cast<unsigned>(std::strtoul(seed_text, nullptr, 10)) : 1;
    long keys = 0;
    for (unsigned seed = first_seed;; ++seed) {
        if (seconds > 0 ? elapsed() >= seconds : keys >= min_keys) break;
        const size s = sizes[seed % std::size(sizes)];
        const screen_fuzz_result r = run_screen_fuzz(seed, 600, s.rows, s.columns);
        keys += r.keys;
        ASSERT_EQ(r.failure, "") << "seed " << seed << ", " << s.rows << "x" << s.columns
                                 << ", after key " << r.keys << "; the last steps:\n"
                                 << r.trail;
    }
    const double took = elapsed();
    std::printf("screen-truth fuzzer: %ld keys in %.2f s, %.0f keys per second\n", keys, took,
                keys / (took > 0 ? took : 1));
    RecordProperty("keys", static_cast<int>(keys));
}

} // namespace
} // namespace zeb::test

namespace zeb::test {
namespace {

// Runs that found faults, kept as they were found.
TEST(screen_truth_fuzz, runs_that_found_faults) {
    struct found {
        unsigned seed;
        int rows, columns;
        const char* fault;
    };
    for (const found& f : {
             // A line longer than a 40-column screen with a pair in its last
             // two columns: the clear after it erased the pair's second byte.
             found{3, 5, 40, "a pair at the right edge"},
         }) {
        const screen_fuzz_result r = run_screen_fuzz(f.seed, 600, f.rows, f.columns, false);
        EXPECT_EQ(r.failure, "") << f.fault << "\n" << r.trail;
    }
}

} // namespace
} // namespace zeb::test
