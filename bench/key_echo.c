/* The latency floor: a program that takes the terminal into raw mode, reads
 * each key and answers it with 19 bytes (a cursor move and a word), the
 * least that an editor showing where its cursor went does. It ends at
 * Shift-F10 (ESC [21;2~) or when the terminal is gone.
 */
#define _GNU_SOURCE
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(void) {
    struct termios saved, raw;
    if (tcgetattr(0, &saved) != 0) return 1;
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    static const char answer[] = "\x1b[12;40Hkey echoed!"; /* 19 bytes */
    char key[64];
    ssize_t n;
    while ((n = read(0, key, sizeof key)) > 0) {
        if (memmem(key, (size_t)n, "\x1b[21;2~", 7)) break;
        if (write(1, answer, sizeof answer - 1) < 0) break;
    }
    tcsetattr(0, TCSANOW, &saved);
    return 0;
}
