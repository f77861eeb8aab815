// The console's formatted write gives what the C library's formatting gives,
// for the formats it formats itself and for the ones it hands on.
#include "platform/virtual_console.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace zeb {
namespace {

template <typename... Values> void expect_as_snprintf(const char* format, Values... values) {
    virtual_console screen(3, 80);
    screen.move_to(1, 1);
    screen.printf(format, values...);
    char expected[1024];
    std::snprintf(expected, sizeof expected, format, values...);
    std::string row = std::string(expected).substr(0, 80);
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(screen.row_trimmed(1), row) << format;
}

TEST(console_format, gives_what_snprintf_gives) {
    expect_as_snprintf("plain text");
    expect_as_snprintf("  *** zeb Vr%s FILE=%s X%d Y%d %s %d TYPE=F1 ***", ZEB_VERSION, "a.txt", 0,
                       32766, "NOVI", 79);
    expect_as_snprintf("%d %d %d|", INT_MIN, -7, INT_MAX);
    expect_as_snprintf("100%% of %s", "it");
    expect_as_snprintf("%s%s%s", "", "x", "");
    expect_as_snprintf("%5d|%-4s|%x", 42, "ab", 255);        // handed on
    expect_as_snprintf("%s", std::string(200, 'y').c_str()); // cut at the edge
}

} // namespace
} // namespace zeb
