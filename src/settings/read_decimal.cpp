// Reading a decimal number as "%d" does, held to 16 bits.
#include "settings/read_decimal.h"

#include <cstdlib>

namespace zeb {

bool read_decimal(const char* text, std::int16_t& value) {
    char* end;
    long number = std::strtol(text, &end, 10);
    if (end == text) return false;
    value = static_cast<std::int16_t>(number < -32768 ? -32768 : number > 32767 ? 32767 : number);
    return true;
}

} // namespace zeb
