// zeb: a full-screen editor for Shift-JIS text.
#include "startup.h"

int main(int argc, char** argv) {
    return zeb::run_editor(argc, argv);
}
