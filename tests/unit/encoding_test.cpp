// CP932 <-> the locale's charset (UTF-8 here, as for a plain C locale).
#include "platform/encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zeb {
namespace {

TEST(encoding, locale_charset_is_never_plain_ascii) {
    std::string charset = locale_charset();
    EXPECT_NE(charset, "ANSI_X3.4-1968");
    EXPECT_FALSE(charset.empty());
}

TEST(encoding, round_trips) {
    if (std::strcmp(locale_charset(), "UTF-8") != 0) GTEST_SKIP() << "needs a UTF-8 locale";
    struct {
        std::string cp932, utf8;
    } cases[] = {
        {"ABC abc 123 ~\\", "ABC abc 123 ~\\"}, {"\x8a\xbf\x8e\x9a\x82\xa9\x82\xc8", "漢字かな"},
        {"\xb1\xb2\xb3\xdf", "ｱｲｳﾟ"},           {"\x83\xbf\x84\x9f\x81\xa6\x87\x40", "α─※①"},
        {"\x81\x60\x81\x5f", "～＼"},           {"", ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_TRUE(cp932_to_locale(c.cp932, out));
        EXPECT_EQ(out, c.utf8);
        EXPECT_TRUE(locale_to_cp932(c.utf8, out));
        EXPECT_EQ(out, c.cp932);
    }
}

TEST(encoding, what_has_no_form_is_reported_and_the_rest_kept) {
    if (std::strcmp(locale_charset(), "UTF-8") != 0) GTEST_SKIP() << "needs a UTF-8 locale";
    std::string out;
    EXPECT_FALSE(cp932_to_locale("a\x80"
                                 "b",
                                 out));
    EXPECT_EQ(out, "ab");
    EXPECT_FALSE(cp932_to_locale("ab\x8a", out)); // a lead byte at the end
    EXPECT_EQ(out, "ab");
    EXPECT_FALSE(locale_to_cp932("caf\xc3\xa9!", out)); // é
    EXPECT_EQ(out, "caf!");
    EXPECT_FALSE(locale_to_cp932("\xf0\x9f\x98\x80", out)); // an emoji
    EXPECT_EQ(out, "");
    EXPECT_FALSE(locale_to_cp932("x\xff", out)); // not UTF-8 at all
    EXPECT_EQ(out, "x");
    // Long texts are converted whole, not in pieces of some buffer size.
    std::string long_text(5000, '\x88');
    for (std::size_t i = 1; i < long_text.size(); i += 2) long_text[i] = '\x9f';
    EXPECT_TRUE(cp932_to_locale(long_text, out));
    EXPECT_EQ(out.size(), 2500u * 3);
}

} // namespace
} // namespace zeb
