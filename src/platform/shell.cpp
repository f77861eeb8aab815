// Running the user's command interpreter while the editor steps aside.
#include "platform/shell.h"

#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace zeb {

namespace {

// The interpreter: COMSPEC, else SHELL, else the system's shell.
const char* interpreter() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "/bin/sh";
}

// Start the interpreter with no signal blocked and every signal the editor
// ignores at its default (an ignored signal stays ignored across exec): the
// keys interrupt and quit its commands, a closed pipe ends a writer, and a
// file-size limit ends what exceeds it, as they would without the editor.
// The pid, or -1.
pid_t start(const char* program, char* const argv[]) {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return -1;
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int signal_number : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ})
        sigaddset(&defaults, signal_number);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child;
    int failed = posix_spawnp(&child, program, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    return failed ? -1 : child;
}

// What wait_for_interpreter returns when an ending cut the wait short.
constexpr int ended_by_signal = -2;

// The interpreter's exit status, once it has ended. An ending that comes
// meanwhile does not wait for it: the interpreter is sent the same signal
// and left to end by itself, and ended_by_signal is returned at once, so
// that the text is saved now (a child that ignores the signal, or an
// interactive shell, could keep it waiting for as long as it likes).
int wait_for_interpreter(pid_t child, bool interactive) {
    for (;;) {
        drain_signal_wake(); // a signal from here on wakes the wait below
        int status;
        const pid_t waited = waitpid(child, &status, WNOHANG);
        if (waited == child) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        }
        if (waited < 0 && errno != EINTR) return -1;
        if (const int signal_number = pending_ending_signal()) {
            // An interactive shell ignores SIGTERM and would keep the
            // terminal: it goes as it would if the terminal closed.
            ::kill(child, interactive ? SIGHUP : signal_number);
            return ended_by_signal;
        }
        wait_for_signal(-1); // its end (SIGCHLD) or an ending
    }
}

} // namespace

int run_shell(const char* line) {
    if (pending_ending_signal()) return -1; // the editor is about to end
    std::string command;
    bool interactive = !line || !*line;
    if (!interactive && !cp932_to_locale(line, command)) return -1;
    if (command.find('\0') != std::string::npos) return -1;

    std::string program = interpreter();
    std::string dash_c = "-c";
    char* argv[] = {program.data(), interactive ? nullptr : dash_c.data(),
                    interactive ? nullptr : command.data(), nullptr};

    struct sigaction ignore {
    }, old_interrupt{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_interrupt);
    sigaction(SIGQUIT, &ignore, &old_quit);
    the_console().suspend();

    pid_t child = start(program.c_str(), argv);
    const int result = child > 0 ? wait_for_interpreter(child, interactive) : -1;
    // Cut short, the program ends at once and gives the terminal back for
    // good; the shell may still hold it meanwhile, so it is not taken again.
    if (result != ended_by_signal) the_console().resume();
    sigaction(SIGINT, &old_interrupt, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return result == ended_by_signal ? -1 : result;
}

bool shell_quote(const char* text, char* out, int out_size) {
    if (out_size <= 0) return false;
    int used = 0;
    auto add = [&](const char* bytes) {
        for (; *bytes; ++bytes) {
            if (used + 1 >= out_size) return false;
            out[used++] = *bytes;
        }
        return true;
    };
    bool whole = add("'");
    for (const char* byte = text; whole && *byte; ++byte) {
        char one[2] = {*byte, '\0'};
        whole = add(*byte == '\'' ? "'\\''" : one);
    }
    whole = whole && add("'");
    if (whole) {
        out[used] = '\0';
        return true;
    }
    if (out_size >= 3)
        std::memcpy(out, "''", 3);
    else
        out[0] = '\0';
    return false;
}

} // namespace zeb
