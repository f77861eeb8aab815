// CP932 inside, the locale's charset outside. Conversions happen only at the
// edges: the terminal, file names, environment values and shell commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeb {

// Convert CP932 bytes to the locale's charset (UTF-8 as a rule; a plain
// ASCII "C" locale is treated as UTF-8). False when some byte sequence has no
// form there; out then holds what could be converted.
bool cp932_to_locale(std::string_view cp932, std::string& out);

// Convert text in the locale's charset to CP932. False when some character
// has no CP932 form.
bool locale_to_cp932(std::string_view text, std::string& out);

// File names must name exactly one file: a name is used only when its form
// converts back to exactly the bytes it came from. Some characters share a
// Shift-JIS code (U+00A5 YEN SIGN and U+005C both become 0x5C, U+203E and
// U+007E both 0x7E), so "price¥100.txt" would otherwise open
// "price\100.txt". Both return false, and leave out as converted, when the
// name does not come back unchanged.
bool cp932_name_to_locale(std::string_view cp932, std::string& out);
bool locale_name_to_cp932(std::string_view text, std::string& out);

// EUC-JP holds JIS X 0208 as CP932 does, code for code, so the two are
// mapped by row and cell, not through Unicode: there CP932 takes the
// Microsoft forms of a few characters (U+FF0D for the minus sign, U+FF5E for
// the wave dash, U+2225, U+FFE0, ...), which EUC-JP has under their other
// forms, so a conversion through Unicode finds no code or a JIS X 0212 one.
// Rows 1 to 84 map; what else CP932 holds (NEC row 13, the IBM extensions,
// user-defined characters), and a code either charset leaves empty, has no
// code in the other.
bool is_euc_jp(const char* charset);
// The EUC-JP code (first byte high) of a CP932 pair, or 0 when it has none.
std::uint16_t euc_jp_of_cp932(unsigned char lead, unsigned char trail);
// The CP932 code (lead byte high) of a two-byte EUC-JP code, or 0.
std::uint16_t cp932_of_euc_jp(unsigned char first, unsigned char second);

// Text typed in charset (a terminal's charset other than UTF-8) as UTF-8,
// for the key decoder; EUC-JP comes through CP932 as mapped above, so that
// a key types the character the screen shows for its code. A sequence that
// is no character there, or has no CP932 form, becomes U+FFFD. Returns how
// many bytes at the end of text begin a character that is not whole yet:
// they are left out, to come again with the rest.
// At most longest_typed_cut bytes are left out so.
constexpr std::size_t longest_typed_cut = 7;
std::size_t typed_text_to_utf8(const char* charset, std::string_view text, std::string& utf8);

// Open, once at start-up, what converting names and texts between CP932
// and the locale's charset needs, and keep it for the run: a name is then
// converted without taking memory that may be short by then (a file name
// must never look wrong only because memory ran out). False when memory is
// too short for it even now.
bool open_conversions();

// The iconv name of the locale's charset ("UTF-8" for a plain ASCII locale).
// The first call sets LC_CTYPE from the environment.
const char* locale_charset();

// Convert UTF-8 (the program's own texts, a character typed) to CP932, and
// back. False when some character has no form in the other; out then holds
// what could be converted.
bool utf8_to_cp932(std::string_view utf8, std::string& out);
bool cp932_to_utf8(std::string_view cp932, std::string& out);

// The CP932 code (lead byte high) of a character that Unicode writes two
// ways when c is the form CP932 does not convert back to: 〜 U+301C is
// 0x8160, whose character is ～ U+FF5E; likewise − ‖ ¢ £ ¬ — for
// － ∥ ￠ ￡ ￢ ―. 0 for every other character. Typed text takes these
// codes; a typed file name must not (it would name another file).
std::uint16_t other_form_cp932(char32_t c);

// A name typed at the keyboard names what the user typed: its CP932 bytes
// (with their "\xNN" stand-ins, see file_names.h) convert to the locale's
// charset and back unchanged, and none of its
// characters was typed in the other form of its code (typed_other_form,
// see other_form_cp932). Prompts and the command line both ask this before
// they use a typed file name.
bool typed_name_round_trips(std::string_view cp932, bool typed_other_form = false);

} // namespace zeb
