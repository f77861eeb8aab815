// The history's property on arbitrary texts and keys: every key through the
// key loop, the text and the cursor after each what the steps say, and at
// the end every step undone (the text of the start, byte for byte) and
// redone (the text of the end). The checks are tests/support/undo_property.
//
// Input: a byte n and n bytes of file, then a byte for each choice of the
// keys (about two bytes a key).
#include "fuzz_support.h"
#include "platform/process.h"
#include "undo_property.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeb;
    const fuzz::in_scratch_dir scratch; // ZEB.KEY and MORE.TXT are written here
    fuzz::input in(data, size);
    fuzz::start_afresh(10000);
    try {
        fuzz::read_first_file(in.bytes(in.byte()));
    } catch (const process_ended&) {
        fuzz::fail("reading", "the editor ended");
    }
    const int keys = static_cast<int>(size / 2 < 400 ? size / 2 : 400);
    const std::string broke =
        test::check_undo_property(test::property_keys([&] { return in.byte(); }, keys));
    if (!broke.empty()) fuzz::fail("undo and redo", broke.c_str());
    return 0;
}
