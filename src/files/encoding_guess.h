// A guess at the encoding of a text being read, and at how its lines end,
// so that a file in another encoding, or one whose lines end in CR alone, is
// not edited as Shift-JIS DOS text without a word. Both are told from the
// file's bytes as the reader takes them, in its one pass over the file.
#pragma once

#include "platform/dos_reader.h"

#include <cstddef>
#include <string_view>

namespace zeb {

enum class text_encoding {
    shift_jis,   // Shift-JIS, plain ASCII, or nothing else that fits better
    utf8,        // valid UTF-8 with at least one multi-byte character
    euc_jp,      // EUC-JP text that Shift-JIS reads as broken or less likely text
    iso_2022_jp, // 7-bit text that switches to JIS X 0208 (ESC $ B or ESC $ @)
};

// The encoding's name, as the user is told it.
const char* encoding_name(text_encoding encoding);

// Reads bytes in order, in as many pieces as the caller likes, and weighs
// four readings of them at once. A byte sequence still open when the
// bytes end (a read cut short by the line limit) counts against none.
class encoding_guess {
  public:
    void feed(const char* bytes, std::size_t count);
    text_encoding verdict() const;
    // True once every other reading has failed: more bytes cannot change
    // the verdict.
    bool settled() const { return !utf8_.valid && !euc_.valid && !iso_.valid; }

  private:
    void take(unsigned char byte);
    void take_utf8(unsigned char byte);
    void take_sjis(unsigned char byte);
    void take_euc(unsigned char byte);
    void take_iso(unsigned char byte);
    // True while no reading is inside a character or an escape sequence.
    bool between_characters() const {
        return utf8_.pending == 0 && !sjis_.second_due && euc_.state == 0 && iso_.state == 0;
    }

    struct {
        bool valid = true;
        int pending = 0;                 // continuation bytes still due
        unsigned char low = 0, high = 0; // the range of the next one
        long characters = 0;             // multi-byte characters seen
    } utf8_;
    struct {
        bool valid = true;
        bool second_due = false;
        long score = 0; // how likely the characters read are in Japanese text
    } sjis_;
    struct {
        bool valid = true;
        int state = 0; // 0: a character starts; see take_euc for the rest
        unsigned char lead = 0;
        long characters = 0; // two- and three-byte characters read
        long score = 0;      // as for Shift-JIS
    } euc_;
    struct {
        bool valid = true;
        int state = 0;     // bytes of an escape sequence read so far
        long switches = 0; // escape sequences into JIS X 0208
    } iso_;
};

// The guess for a string of bytes.
text_encoding guess_encoding(std::string_view bytes);

// What the reader's pass tells about a file: it watches the raw bytes.
class text_survey final : public raw_text_watcher {
  public:
    void take_raw(const unsigned char* bytes, std::size_t count) override;
    text_encoding encoding() const { return guess_.verdict(); }
    // True when the text has CR bytes and no LF: its lines end in CR alone
    // (old Macintosh and PC-8801 texts), and the reader, which drops CR,
    // reads it as one long line.
    bool lines_end_in_cr_alone() const { return cr_seen_ && !lf_seen_; }

  private:
    encoding_guess guess_;
    bool cr_seen_ = false, lf_seen_ = false;
};

} // namespace zeb
