// Names on disk and the editor's form of them: every name comes back to
// exactly its bytes, and what cannot be shown is shown as \xNN.
#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace zeb {
namespace {

TEST(file_names, every_name_on_disk_comes_back_to_its_bytes) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    struct row {
        std::string on_disk, held;
    } rows[] = {
        {"notes.txt", "notes.txt"},
        {"日本.txt", "\x93\xfa\x96\x7b.txt"},         // kanji as CP932
        {"\x83\x65\x83\x58.txt", "\\x83e\\x83X.txt"}, // Shift-JIS bytes
        {"a\nb\x7f.txt", "a\\x0Ab\\x7F.txt"},         // control bytes
        {"price\xc2\xa5.txt", "price\\xC2\\xA5.txt"}, // ¥ would become '\'
        {"\xe2\x98\x83.txt", "\\xE2\\x98\\x83.txt"},  // no CP932 form
        {"\\x41 and \\x4", "\\x5Cx41 and \\x4"},      // a stand-in's look-alike
        {"\xe3\x82\xbd\\x41", "\x83\\\\x5Cx41"},      // ソ, whose 2nd byte is '\'
        {"c:\\dos\\path", "c:\\dos\\path"},           // a plain backslash
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.held);
        EXPECT_EQ(name_from_disk(r.on_disk), r.held);
        std::string back;
        EXPECT_TRUE(name_to_disk(r.held, back));
        EXPECT_EQ(back, r.on_disk);
    }
    // Typed stand-ins name the bytes, in either case of hex digit.
    std::string typed;
    EXPECT_TRUE(name_to_disk("\\x83e\\x83x.txt", typed));
    EXPECT_EQ(typed, "\x83\x65\x83x.txt");
    EXPECT_TRUE(name_to_disk("\\xe6\\x97\\xa5", typed));
    EXPECT_EQ(typed, "日");
    // A CP932 form that would come back as another name is refused.
    EXPECT_FALSE(name_to_disk("\xed\x40.txt", typed));
}

} // namespace
} // namespace zeb
