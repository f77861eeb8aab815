// zeb: a full-screen editor for Shift-JIS text.
//
// "--help" and "--version", when either is the one argument, are answered
// here before the terminal is touched; every other argument is a file name.
// A terminal that cannot place the cursor is refused here too, before a
// single byte is sent to it.
#include "settings/editor_settings.h"
#include "startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char usage_text[] =
    "Usage: zeb [FILE]\n"
    "       zeb --help | --version\n"
    "\n"
    "Edit one Shift-JIS (CP932) text file in the terminal. Without FILE, zeb\n"
    "asks for the file to read. The one argument is the file, whatever it looks\n"
    "like (zeb -h edits a file named -h); a second name is ignored.\n"
    "\n"
    "  ESC or F1   command prompt and help panel (w write, e write and quit,\n"
    "              q quit, r read, / ? search, j jump, d y p a lines, s shell)\n"
    "  F2          VI mode on/off (h j k l move, letters run commands)\n"
    "  F3..F10     macros from the key file\n"
    "  Ctrl-Z      undo a step (at the prompt u N: N steps; in VI mode u)\n"
    "  Ctrl-Y      redo a step (at the prompt U N: N steps)\n"
    "  Shift-F10   quit without saving\n"
    "\n"
    "Environment: ZEBLEN (line limit, 10000), ZEBFKEY (key file, ZEB.KEY),\n"
    "PCTYPE (machine type, DOSV), COMSPEC or SHELL (command interpreter).\n"
    "\n"
    "The manual page zeb(1) tells the rest.\n";

// The terminal type names one on which a full-screen editor can be drawn:
// TERM set, and not "dumb" (an editor's shell buffer, a pipe into a log).
bool terminal_can_place_cursor(const char* term) {
    return term && *term && std::strcmp(term, "dumb") != 0;
}

// Print text on standard output; false, with a message, when it could not
// be written (a closed or full output must not look like success).
bool print(const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zeb: cannot write to standard output\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return print(usage_text) ? 0 : 1;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        char line[32];
        std::snprintf(line, sizeof line, "zeb %s\n", zeb::version_text);
        return print(line) ? 0 : 1;
    }
    const char* term = std::getenv("TERM");
    if (!terminal_can_place_cursor(term)) {
        std::fprintf(stderr,
                     "zeb: TERM is %s; a full-screen editor needs a terminal that can "
                     "place the cursor (set TERM to its type, such as xterm-256color)\n",
                     term && *term ? "\"dumb\"" : "not set");
        return 2;
    }
    return zeb::run_editor(argc, argv);
}
