// The history's property, for a unit test table and a fuzz target alike:
// keys of every kind (typing, kanji, Enter, Del, Backspace, commands at the
// prompt, VI letters, macros, Ctrl-Z and Ctrl-Y among them) go through the
// key loop on the text in the store; after every key the text and the
// cursor are what the steps so far say, each step undone gives back the
// text and the cursor from before it, each step redone those from after it.
// At the end every step is undone, which must give the text of the start
// byte for byte, and redone, which must give the text of the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zeb::test {

struct property_key {
    std::uint16_t code;
    bool shift = false;
    std::string reply{}; // ESC: the command line typed at the prompt
};

// Up to count keys, each chosen by the bytes next() gives. Nothing among
// them quits, writes a file or runs a shell; the one file they read is
// MORE.TXT, and the macros are those of ZEB.KEY, both of which
// check_undo_property writes.
std::vector<property_key> property_keys(const std::function<std::uint8_t()>& next, int count);

// Run the keys through the key loop on the store as it stands (a text read
// as a first read leaves it), in the current directory, which must be a
// scratch one: ZEB.KEY and MORE.TXT are written there. The editor starts
// in NOVI mode, as property_keys expects. The driver, the
// reply source and the keyboard (for the bells) are the property's own
// while it runs; the keyboard is left uninstalled afterwards. The program's
// exit handler must throw process_ended, as the tests' and the fuzz
// targets' do. Returns "" when the property held, else what broke.
std::string check_undo_property(const std::vector<property_key>& keys);

} // namespace zeb::test
