// CP932 <-> the locale's charset, through iconv. Nothing here keeps state
// between calls except the name of the charset, found once.
#include "platform/encoding.h"

#include "platform/file_names.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace zeb {

namespace {

// A plain ASCII locale cannot show kanji at all; the terminal behind it is
// taken to speak UTF-8, as nearly every terminal does.
bool is_plain_ascii(const char* name) {
    return !*name || std::strcmp(name, "ANSI_X3.4-1968") == 0 || std::strcmp(name, "ASCII") == 0 ||
           std::strcmp(name, "US-ASCII") == 0;
}

// Convert all of in from one charset to another. A sequence with no form in
// the target (or malformed in the source) is skipped, a byte at a time, and
// makes the result false; the rest is still converted.
bool convert(const char* to, const char* from, std::string_view in, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out.assign(in);
        return false;
    }
    bool whole = true;
    char* source = const_cast<char*>(in.data());
    std::size_t source_left = in.size();
    char chunk[256];
    while (source_left > 0) {
        char* target = chunk;
        std::size_t target_left = sizeof chunk;
        std::size_t done = iconv(cd, &source, &source_left, &target, &target_left);
        int error = errno;
        out.append(chunk, static_cast<std::size_t>(target - chunk));
        if (done != static_cast<std::size_t>(-1)) break;
        if (error == E2BIG) continue;
        // EILSEQ or EINVAL (a sequence cut at the end): drop one byte.
        whole = false;
        ++source;
        --source_left;
    }
    char* target = chunk;
    std::size_t target_left = sizeof chunk;
    iconv(cd, nullptr, nullptr, &target, &target_left); // the shift state's end
    out.append(chunk, static_cast<std::size_t>(target - chunk));
    iconv_close(cd);
    return whole;
}

} // namespace

const char* locale_charset() {
    static char name[64] = "";
    if (!name[0]) {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = nl_langinfo(CODESET);
        if (!codeset || is_plain_ascii(codeset) || std::strlen(codeset) >= sizeof name)
            codeset = "UTF-8";
        std::strcpy(name, codeset);
    }
    return name;
}

bool cp932_to_locale(std::string_view cp932, std::string& out) {
    return convert(locale_charset(), "CP932", cp932, out);
}

bool locale_to_cp932(std::string_view text, std::string& out) {
    return convert("CP932", locale_charset(), text, out);
}

bool cp932_name_to_locale(std::string_view cp932, std::string& out) {
    std::string back;
    return cp932_to_locale(cp932, out) && locale_to_cp932(out, back) && back == cp932;
}

bool locale_name_to_cp932(std::string_view text, std::string& out) {
    std::string back;
    return locale_to_cp932(text, out) && cp932_to_locale(out, back) && back == text;
}

std::uint16_t other_form_cp932(char32_t c) {
    struct other_form {
        char32_t typed;
        std::uint16_t code;
    };
    static constexpr other_form forms[] = {
        {0x301C, 0x8160}, {0x2212, 0x817C}, {0x2016, 0x8161}, {0x00A2, 0x8191},
        {0x00A3, 0x8192}, {0x00AC, 0x81CA}, {0x2014, 0x815C},
    };
    for (const other_form& form : forms)
        if (form.typed == c) return form.code;
    return 0;
}

bool typed_name_round_trips(std::string_view cp932, bool typed_other_form) {
    std::string shown;
    return !typed_other_form && name_to_disk(cp932, shown);
}

// The program's own texts are written in UTF-8 and shown in CP932.
bool utf8_to_cp932(std::string_view utf8, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char buffer[256];
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    bool whole = true;
    while (in_left > 0) {
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        std::size_t r = iconv(cd, &in, &in_left, &to, &to_left);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (r == static_cast<std::size_t>(-1) && to == buffer) {
            whole = false; // a character without a CP932 form: skip one byte
            ++in;
            --in_left;
        }
    }
    iconv_close(cd);
    return whole;
}

} // namespace zeb
