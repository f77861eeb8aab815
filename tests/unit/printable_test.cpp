// Names written to a terminal nobody draws for: nothing in them acts on it.
#include "platform/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace zeb {
namespace {

TEST(printable, controls_and_broken_utf8_become_escapes_and_the_rest_stays) {
    struct row {
        std::string text, shown;
    } rows[] = {
        {"notes.txt", "notes.txt"},
        {"\x1b]0;title\x07", "\\x1B]0;title\\x07"}, // a title change
        {"a\x1b[6n", "a\\x1B[6n"},                  // a query the terminal would answer
        {"tab\there\x7f", "tab\\x09here\\x7F"},
        {"\xc2\x9b"
         "2J",
         "\\xC2\\x9B2J"}, // CSI as a C1 control in UTF-8
        {"日本語.txt", "日本語.txt"},
        {"\x93\xfa", "\\x93\\xFA"},        // Shift-JIS bytes, not UTF-8
        {"end\xe6\x97", "end\\xE6\\x97"},  // a character cut at the end
        {"back\\slash", "back\\x5Cslash"}, // so that an escape is never ambiguous
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const row& r : rows) EXPECT_EQ(printable(r.text), r.shown) << r.shown;
}

} // namespace
} // namespace zeb
