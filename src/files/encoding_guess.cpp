// Four readings of the same bytes, side by side: UTF-8, Shift-JIS, EUC-JP
// and ISO-2022-JP. Each fails at the first byte it cannot take.
//
// UTF-8 is told by validity alone: Japanese Shift-JIS text is almost never
// valid UTF-8 (its kana lead bytes 0x82 and 0x83 are stray continuation
// bytes there). EUC-JP is harder, since its bytes are often valid Shift-JIS
// too, read as half-width katakana and rare kanji. So each of the two
// readings is weighed by how common the characters it finds are in
// Japanese text, and EUC-JP is named when Shift-JIS cannot read the bytes
// or finds the less likely text. A short run of half-width katakana alone,
// which EUC-JP reads as kanji, is named EUC-JP too: the warning costs one
// key, a file edited in the wrong encoding costs its text. ISO-2022-JP
// (mail and news) is 7-bit text that switches into JIS X 0208 by escape
// sequences; ASCII without them is Shift-JIS too.

#include "files/encoding_guess.h"

#include "platform/sjis_bytes.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zeb {

namespace {

constexpr unsigned char escape = 0x1B;

bool in(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// The first byte from at on that some reading must look at even between
// characters: one of 0x80 or more, or ESC. Plain ASCII, nearly all of most
// files, is passed 16 bytes at a time.
const unsigned char* next_telling_byte(const unsigned char* at, const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(escape));
    for (; end - at >= 16; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // The top bit of a byte of 0x80 or more, or of an ESC compared equal.
        const int found = _mm_movemask_epi8(_mm_or_si128(block, _mm_cmpeq_epi8(block, escapes)));
        if (found != 0) return at + std::countr_zero(static_cast<unsigned>(found));
    }
#endif
    while (at < end && *at < 0x80 && *at != escape) ++at;
    return at;
}

} // namespace

void encoding_guess::take_utf8(unsigned char byte) {
    if (utf8_.pending > 0) {
        if (!in(byte, utf8_.low, utf8_.high)) {
            utf8_.valid = false;
            return;
        }
        utf8_.low = 0x80;
        utf8_.high = 0xBF;
        if (--utf8_.pending == 0) ++utf8_.characters;
        return;
    }
    if (byte < 0x80) return;
    // The lead byte fixes the count and the range of the byte after it, so
    // that over-long forms, surrogates and code points past U+10FFFF fail.
    struct lead {
        unsigned char first, last;
        int pending;
        unsigned char low, high;
    };
    static constexpr lead leads[] = {
        {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF}, {0xE1, 0xEC, 2, 0x80, 0xBF},
        {0xED, 0xED, 2, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF},
        {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
    };
    for (const lead& l : leads)
        if (in(byte, l.first, l.last)) {
            utf8_.pending = l.pending;
            utf8_.low = l.low;
            utf8_.high = l.high;
            return;
        }
    utf8_.valid = false;
}

// How a Shift-JIS reading of a double-byte character weighs, by its lead
// byte: +1 for the rows Japanese text is made of (symbols, kana, full-width
// letters, Greek and Cyrillic, box drawing, circled numbers, first-level
// kanji), 0 for second-level kanji, -1 for the rest (extensions, user-defined
// and unassigned rows).
int sjis_weight(unsigned char lead) {
    if (in(lead, 0x81, 0x84) || in(lead, 0x87, 0x97)) return 1;
    if (in(lead, 0x98, 0x9F) || in(lead, 0xE0, 0xEA)) return 0;
    return -1;
}

// The same for EUC-JP, by its first byte: +1 for symbols, kana and
// full-width letters (rows 1 to 5) and first-level kanji, 0 for
// second-level kanji and half-width katakana, -1 for the rest.
int euc_weight(unsigned char lead) {
    if (in(lead, 0xA1, 0xA5) || in(lead, 0xB0, 0xCF)) return 1;
    if (in(lead, 0xD0, 0xF4) || lead == 0x8E) return 0;
    return -1;
}

void encoding_guess::take_sjis(unsigned char byte) {
    if (sjis_.second_due) {
        sjis_.second_due = false;
        if (!is_trail_byte(byte)) sjis_.valid = false;
        return;
    }
    if (is_lead_byte(byte)) {
        sjis_.second_due = true;
        sjis_.score += sjis_weight(byte);
    } else if (in(byte, 0xA1, 0xDF)) {
        --sjis_.score; // half-width katakana: rare in text, common in EUC-JP misread
    } else if (byte >= 0x80) {
        sjis_.valid = false; // 0x80, 0xA0, 0xFD-0xFF are no character
    }
}

// States: 0 a character starts; 1 after a first byte 0xA1-0xFE or 0x8E;
// 2 and 3 after 0x8F (two bytes follow).
void encoding_guess::take_euc(unsigned char byte) {
    if (euc_.state == 0) {
        if (byte < 0x80) return;
        if (in(byte, 0xA1, 0xFE) || byte == 0x8E) {
            euc_.state = 1;
        } else if (byte == 0x8F) {
            euc_.state = 2;
        } else {
            euc_.valid = false;
        }
        euc_.lead = byte;
        return;
    }
    const bool half_width = euc_.lead == 0x8E;
    if (!in(byte, 0xA1, half_width ? 0xDF : 0xFE)) {
        euc_.valid = false;
        return;
    }
    if (euc_.state == 2) {
        euc_.state = 3;
        return;
    }
    euc_.state = 0;
    ++euc_.characters;
    euc_.score += euc_weight(euc_.lead);
}

// States: 0 text; 1 after ESC; 2 after ESC $. ESC $ B and ESC $ @ switch
// to JIS X 0208; any byte of 0x80 or more is no ISO-2022-JP.
void encoding_guess::take_iso(unsigned char byte) {
    if (byte >= 0x80) {
        iso_.valid = false;
        return;
    }
    if (iso_.state == 1) {
        iso_.state = byte == '$' ? 2 : 0;
    } else if (iso_.state == 2) {
        if (byte == 'B' || byte == '@') ++iso_.switches;
        iso_.state = 0;
    }
    if (byte == escape) iso_.state = 1;
}

void encoding_guess::take(unsigned char byte) {
    if (utf8_.valid) take_utf8(byte);
    if (sjis_.valid) take_sjis(byte);
    if (euc_.valid) take_euc(byte);
    if (iso_.valid) take_iso(byte);
}

void encoding_guess::feed(const char* bytes, std::size_t count) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = at + count;
    while (at < end && !settled()) {
        // Plain ASCII between characters changes no reading: pass it quickly.
        if (between_characters()) at = next_telling_byte(at, end);
        if (at < end) take(*at++);
    }
}

text_encoding encoding_guess::verdict() const {
    if (utf8_.valid && utf8_.characters > 0) return text_encoding::utf8;
    if (iso_.valid && iso_.switches > 0) return text_encoding::iso_2022_jp;
    if (euc_.valid && euc_.characters > 0 && (!sjis_.valid || euc_.score > sjis_.score))
        return text_encoding::euc_jp;
    return text_encoding::shift_jis;
}

text_encoding guess_encoding(std::string_view bytes) {
    encoding_guess guess;
    guess.feed(bytes.data(), bytes.size());
    return guess.verdict();
}

const char* encoding_name(text_encoding encoding) {
    switch (encoding) {
    case text_encoding::utf8:
        return "UTF-8";
    case text_encoding::euc_jp:
        return "EUC-JP";
    case text_encoding::iso_2022_jp:
        return "ISO-2022-JP";
    case text_encoding::shift_jis:
        break;
    }
    return "Shift-JIS";
}

void text_survey::take_raw(const unsigned char* bytes, std::size_t count) {
    guess_.feed(reinterpret_cast<const char*>(bytes), count);
    // One LF settles it: the lines do not end in CR alone.
    if (lf_seen_) return;
    lf_seen_ = std::memchr(bytes, '\n', count) != nullptr;
    if (!lf_seen_ && !cr_seen_) cr_seen_ = std::memchr(bytes, '\r', count) != nullptr;
}

} // namespace zeb
