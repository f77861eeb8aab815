// CP932 <-> the locale's charset (UTF-8 here, as for a plain C locale).
#include "platform/encoding.h"

#include "platform/cp932_table.h"
#include "platform/terminal_keyboard.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// The width of a character at the edges of the wide ranges, the first and
// the last of them included, and between them.
TEST(encoding, unicode_columns_at_the_edges_of_the_wide_ranges) {
    struct {
        char32_t c;
        int columns;
    } rows[] = {
        {U'A', 1},    {0x10FF, 1},  {0x1100, 2},   {0x115F, 2},  {0x1160, 1},  {0x2E7F, 1},
        {0x2E80, 2},  {0x303E, 2},  {0x303F, 1},   {0x3040, 1},  {0x3041, 2},  {0x4E00, 2},
        {0x9FFF, 2},  {0xA4CF, 2},  {0xA4D0, 1},   {0xFF00, 2},  {0xFF60, 2},  {0xFF61, 1},
        {0xFFE6, 2},  {0xFFE7, 1},  {0x1F64F, 2},  {0x1F650, 1}, {0x2FFFD, 2}, {0x2FFFE, 1},
        {0x3FFFD, 2}, {0x3FFFE, 1}, {0x10FFFF, 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(unicode_columns(row.c), row.columns) << std::hex << static_cast<unsigned>(row.c);
}

// The character of bytes in charset, 0 when there is none.
char32_t character_of(const char* charset, const char* bytes, std::size_t length) {
    iconv_t cd = iconv_open("UTF-32LE", charset);
    char out[8];
    char* source = const_cast<char*>(bytes);
    char* target = out;
    std::size_t in_left = length, out_left = sizeof out;
    char32_t c = 0;
    if (iconv(cd, &source, &in_left, &target, &out_left) != static_cast<std::size_t>(-1) &&
        out_left == 4)
        std::memcpy(&c, out, 4);
    iconv_close(cd);
    return c;
}

TEST(encoding, euc_jp_and_cp932_map_jis_x_0208_both_ways) {
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!is_lead_byte(lead) || !is_trail_byte(trail)) continue;
            const std::uint16_t euc = euc_jp_of_cp932(lead, trail);
            if (euc == 0) continue;
            ++mapped;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const char code[2] = {static_cast<char>(euc >> 8), static_cast<char>(euc & 0xFF)};
            // The same character, or the other form of it that EUC-JP has.
            const char32_t shown = character_of("EUC-JP", code, 2);
            const char32_t held = character_of("CP932", pair, 2);
            ASSERT_TRUE(shown == held || other_form_cp932(shown) == (lead << 8 | trail))
                << std::hex << lead << trail << " -> " << euc;
            ASSERT_EQ(cp932_of_euc_jp(euc >> 8, euc & 0xFF), lead << 8 | trail) << std::hex << euc;
        }
    EXPECT_EQ(mapped, 6879) << "every character of JIS X 0208";
    int back = 0;
    for (int first = 0xA1; first <= 0xFE; ++first)
        for (int second = 0xA1; second <= 0xFE; ++second)
            if (std::uint16_t cp932 = cp932_of_euc_jp(first, second)) {
                ++back;
                ASSERT_EQ(euc_jp_of_cp932(cp932 >> 8, cp932 & 0xFF), first << 8 | second);
            }
    EXPECT_EQ(back, 6879);
    // NEC row 13, the IBM extensions and user-defined characters have none.
    EXPECT_EQ(euc_jp_of_cp932(0x87, 0x40), 0); // ①
    EXPECT_EQ(euc_jp_of_cp932(0xFA, 0x40), 0); // ⅰ
    EXPECT_EQ(euc_jp_of_cp932(0xED, 0x40), 0);
    EXPECT_EQ(euc_jp_of_cp932(0xF0, 0x40), 0);
    EXPECT_EQ(euc_jp_of_cp932(0x81, 0x7C), 0xA1DD); // －, the line the issue showed
}

// Starting in an EUC-JP locale, as a user's terminal does: what the screen
// sends for each pair and what typing each EUC-JP code stores. The locale is
// made with localedef; the walk runs in a process of its own (a death test
// started afresh), since the charset is found once per process.
int walk_pairs_in_euc_jp_locale(const char* locale_dir) {
    setenv("LOCPATH", locale_dir, 1);
    setenv("LC_ALL", "ja_JP.eucJP", 1);
    if (!is_euc_jp(locale_charset())) {
        std::fprintf(stderr, "the locale's charset is %s\n", locale_charset());
        return 2;
    }
    int wrong = 0, shown = 0;
    auto report = [&](const char* what, unsigned code) {
        if (++wrong <= 10) std::fprintf(stderr, "%s %04X\n", what, code);
    };
    for (int lead = 0x81; lead <= 0xFC; ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!is_lead_byte(lead) || !is_trail_byte(trail)) continue;
            const glyph& g = pair_glyph(lead, trail);
            const std::uint16_t euc = euc_jp_of_cp932(lead, trail);
            const std::string sent(g.bytes, g.length);
            const std::string code = {static_cast<char>(euc >> 8), static_cast<char>(euc & 0xFF)};
            if (euc ? sent != code : g.length != 0)
                report("the screen sends another code for", lead << 8 | trail);
            shown += g.length != 0;
        }
    key_decoder keys("xterm-256color", locale_charset());
    for (int first = 0xA1; first <= 0xFE; ++first)
        for (int second = 0xA1; second <= 0xFE; ++second) {
            const char typed[2] = {static_cast<char>(first), static_cast<char>(second)};
            keys.push(typed, 2);
            key_event e;
            const key_decoder::result got = keys.next(e);
            const std::uint16_t cp932 = cp932_of_euc_jp(first, second);
            const bool stored = got == key_decoder::result::event && e.length == 2 &&
                                (e.bytes[0] << 8 | e.bytes[1]) == cp932;
            if (cp932 ? !stored : got != key_decoder::result::refused)
                report("typing stores another code for", first << 8 | second);
        }
    if (shown != 6879) report("pairs shown", static_cast<unsigned>(shown));
    // Names, environment values and shell commands convert the same way.
    struct {
        std::string cp932, euc_jp;
    } texts[] = {
        {"A\x81\x7c\x81\x61\x81\x91\x81\x92\x81\xca\x81\x60Z",
         "A\xa1\xdd\xa1\xc2\xa1\xf1\xa1\xf2\xa2\xcc\xa1\xc1Z"},
        {"\x8a\xbf\xb1~\\", "\xb4\xc1\x8e\xb1~\\"}, // 漢, half-width ｱ, ASCII
        {"\xea\xa4", "\xf4\xa6"},                   // 熙, row 84
    };
    for (const auto& t : texts) {
        std::string out, back;
        if (!cp932_name_to_locale(t.cp932, out) || out != t.euc_jp ||
            !locale_name_to_cp932(t.euc_jp, back) || back != t.cp932)
            report("a text converts otherwise, at", static_cast<unsigned char>(t.cp932[0]));
    }
    std::string out;
    if (cp932_to_locale("a\x87\x40z", out) || out != "az") report("NEC row 13 converts", 0x8740);
    if (locale_to_cp932("a\x8f\xa2\xb7z", out) || out != "az")
        report("JIS X 0212 converts", 0x8FA2);
    return wrong == 0 ? 0 : 1;
}

TEST(encoding, in_an_euc_jp_locale_every_pair_is_shown_and_typed_as_its_euc_jp_code) {
    // Started afresh for the death test, this body runs again up to it: the
    // locale made the first time is used, and nothing is made that would
    // not be removed.
    constexpr const char* made_here = "ZEB_TEST_EUC_JP_LOCALES";
    std::optional<test::scratch_dir> dir;
    if (!std::getenv(made_here)) {
        dir.emplace();
        const std::string make =
            "localedef -i ja_JP -f EUC-JP '" + dir->path() + "/ja_JP.eucJP' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            GTEST_SKIP() << "localedef cannot make ja_JP.eucJP here";
        setenv(made_here, dir->path().c_str(), 1);
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(walk_pairs_in_euc_jp_locale(std::getenv(made_here))),
                testing::ExitedWithCode(0), "");
    unsetenv(made_here);
}

} // namespace
} // namespace zeb
