// The program's own texts are written in UTF-8 and shown in CP932.
#include "platform/encoding.h"

#include <iconv.h>

namespace zeb {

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
