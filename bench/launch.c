/* launch RESULT PROGRAM ARGS...: run PROGRAM as a child, wait for it, and
 * write its peak resident set (KiB) and wait status to the file RESULT.
 *
 * The benchmark driver cannot take the peak from its own wait4: a child it
 * spawns starts as a copy of the driver's address space, whose size the
 * kernel keeps in the child's peak. A small process in between starts its
 * child from an address space of its own size. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: launch RESULT PROGRAM ARGS...\n");
        return 2;
    }
    pid_t child = fork();
    if (child < 0) return 126;
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR) return 126;
    FILE* out = fopen(argv[1], "w");
    if (out) {
        fprintf(out, "%ld %d\n", usage.ru_maxrss, status);
        fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
