/*
 * Checks how char_kind sorts the bytes of a line into single bytes (0), first bytes of a pair (1)
 * and second bytes (2). The table test asks about each position on its own through classes_of and
 * compares the joined digits. The other test covers positions from the line end onwards.
 */
#include "buffer/sjis.h"

#include <gtest/gtest.h>

#include <string>

namespace zeb::test {

// The class of every position of a line, as a string of digits 0/1/2.
static std::string classes_of(const std::string& text) {
    std::string classes;
    for (std::size_t pos = 0; pos < text.size(); ++pos)
        classes += static_cast<char>('0' + char_kind(text.c_str(), static_cast<std::int16_t>(pos)));
    return classes;
}

TEST(char_kind, walks_each_line_from_its_first_byte) {
    struct row {
        const char* what;
        std::string text;
        const char* classes;
    } rows[] = {
        {"letter, pair, letter, line end", "\x61\x82\xA0\x62\n", "01200"},
        {"two first-range bytes make one pair", "\x88\x9F\x41\n", "1200"},
        {"a pair whose second byte is a first-range byte", "\x81\x81\x81\x40\n", "12120"},
        {"one-byte katakana", "\xB1\xDF\xA1\n", "0000"},
        {"bytes outside both ranges", "\x80\xA0\xFD\xFE\xFF\n", "000000"},
        {"range edges", "\x81\x40\x9F\x40\xE0\x40\xFC\x40\n", "121212120"},
        {"a first byte alone before the line end", "a\x82\n", "010"},
    };
    for (const row& r : rows) EXPECT_EQ(classes_of(r.text), r.classes) << r.what;
}

TEST(char_kind, positions_at_or_past_the_line_end_are_single) {
    const char text[] = "\x82\xA0\n\0\x82\xA0";
    // Positions 4 and 5 hold the same two bytes as 0 and 1, yet count as single, because the line
    // ended at position 2.
    for (std::int16_t pos : {2, 3, 4, 5}) EXPECT_EQ(char_kind(text, pos), single_byte) << pos;
}

} // namespace zeb::test
