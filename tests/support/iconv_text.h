// Text converted from one charset to another with iconv, for making test
// fixtures (a Shift-JIS file from UTF-8 text, its EUC-JP form, ...).
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace zeb::test {

// `in` converted from `from` to `to`; throws std::runtime_error, naming the
// offset, where a byte has no form in `to`.
inline std::string iconv_text(std::string_view in, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv_open ") + from + " -> " + to + " failed");
    std::string out(in.size() * 4 + 4, '\0');
    char* in_at = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    const std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1))
        throw std::runtime_error(std::string(from) + " -> " + to +
                                 ": no form for the bytes at offset " +
                                 std::to_string(in.size() - in_left));
    out.resize(out.size() - out_left);
    return out;
}

} // namespace zeb::test
