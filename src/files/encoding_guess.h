// A guess at the encoding of a text just read, so that a UTF-8 or EUC-JP
// file is not edited as Shift-JIS without a word. It only warns: the text
// stays exactly as it was read.
#pragma once

#include "buffer/line_store.h"

#include <cstddef>
#include <string_view>

namespace zeb {

enum class text_encoding {
    shift_jis, // Shift-JIS, plain ASCII, or nothing else that fits better
    utf8,      // valid UTF-8 with at least one multi-byte character
    euc_jp,    // EUC-JP text that Shift-JIS reads as broken or less likely text
};

// Reads bytes in order, in as many pieces as the caller likes, and weighs
// three readings of them at once. A byte sequence still open when the
// bytes end (a read cut short by the line limit) counts against none.
class encoding_guess {
  public:
    void feed(const char* bytes, std::size_t count);
    text_encoding verdict() const;
    // True once both other readings have failed: more bytes cannot change
    // the verdict.
    bool settled() const { return !utf8_.valid && !euc_.valid; }

  private:
    void take(unsigned char byte);
    void take_utf8(unsigned char byte);
    void take_sjis(unsigned char byte);
    void take_euc(unsigned char byte);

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
};

// The guess for a string of bytes.
text_encoding guess_encoding(std::string_view bytes);

// The guess for the lines first..last of the store (both included), as a
// read has just stored them. A line of 77 or 78 bytes may be the front part
// of a longer line of the file, cut by the read; it is weighed as running
// on into the next line, so that a cut through a UTF-8 character does not
// hide it.
text_encoding guess_encoding(const line_node* first, const line_node* last);

// When the guess for those lines is not Shift-JIS, say which encoding the
// text looks like and that zeb edits Shift-JIS, on standard output, and
// wait for a reply line. Nothing is changed.
void warn_of_other_encoding(const line_node* first, const line_node* last);

} // namespace zeb
