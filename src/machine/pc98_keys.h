// PC-98 function and editing keys: the editor's key-definition blocks, under
// which every such key sends 0xFF and the IBM PC scan code of the matching
// IBM key, and the init/restore pair that installs them in the console BIOS
// and gives the user's own definitions back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zeb {

constexpr std::size_t function_entry_size = 16; // 0xFE, 5-byte label, 10-byte string
constexpr std::size_t editing_entry_size = 6;   // the string, NUL-filled
constexpr std::size_t standard_block_size = 386;
constexpr std::size_t extended_block_size = 786;
constexpr std::uint8_t key_prefix = 0xFF;   // first byte of every editor key string
constexpr std::uint8_t label_marker = 0xFE; // byte 0 of an entry that carries a label

// The keys of the extended layout, in its order. The standard layout holds
// f1..f10, shift_f1..shift_f10 and the editing keys, in this order too.
namespace pc98_key {
constexpr int f1 = 0, vf1 = 10, shift_f1 = 15, shift_vf1 = 25, roll_up = 30, roll_down = 31,
              ins = 32, del = 33, up = 34, left = 35, right = 36, down = 37, home_clr = 38,
              help = 39, shift_home_clr = 40, ctrl_f1 = 41, ctrl_vf1 = 51, count = 56;
} // namespace pc98_key

struct pc98_key_place {
    std::uint8_t scan_code; // what the editor's entry sends after 0xFF
    std::uint8_t size;      // function_entry_size or editing_entry_size
    int standard_offset;    // -1: not in the standard layout
    int extended_offset;
};

// Where key (a pc98_key number) lies in each layout.
pc98_key_place pc98_key_at(int key);

extern const std::array<std::uint8_t, standard_block_size> standard_key_block;
extern const std::array<std::uint8_t, extended_block_size> extended_key_block;

// pc98_driver's state from init to the end of the program.
struct pc98_key_state {
    std::uint16_t extended_keys;   // the product query: nonzero with the extended set
    std::uint16_t saved_ctrl_mode; // the CTRL-function-key switch as init found it
    std::uint8_t saved_key_block[extended_block_size]; // the user's definitions
    bool saved; // init has run, so restore has something to give back
};

extern pc98_key_state pc98_keys;

// Save the user's definitions and install the editor's. Returns 0.
std::int16_t pc98_init_keys();
// Give back the definitions init saved and the switch as it was; does
// nothing before init. Returns 0.
std::int16_t pc98_restore_keys();

} // namespace zeb
