/* The reading floor: what any editor that keeps a file as line records does
 * before it can show the file, and nothing more. It reads the file in 64 KiB
 * pieces and copies each line (cut at 78 bytes) into a record of its own,
 * linked to the one before; it shows nothing and exits.
 *
 *     read_floor FILE
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct record {
    struct record *up, *down;
    char text[80];
};

int main(int argc, char** argv) {
    static char buffer[65536 + 65536];
    int fd = argc == 2 ? open(argv[1], O_RDONLY) : -1;
    if (fd < 0) return 2;
    size_t held = 0;
    ssize_t got;
    struct record* last = NULL;
    long lines = 0;
    while ((got = read(fd, buffer + held, 65536)) > 0) {
        held += (size_t)got;
        char *start = buffer, *end = buffer + held, *line_feed;
        while ((line_feed = memchr(start, '\n', (size_t)(end - start))) != NULL) {
            struct record* r = malloc(sizeof *r);
            if (r == NULL) return 1;
            size_t length = (size_t)(line_feed - start);
            if (length > 78) length = 78;
            memcpy(r->text, start, length);
            r->text[length] = '\n';
            r->up = last;
            r->down = NULL;
            if (last != NULL) last->down = r;
            last = r;
            ++lines;
            start = line_feed + 1;
        }
        held = (size_t)(end - start);
        memmove(buffer, start, held);
    }
    return lines > 0 ? 0 : 1;
}
