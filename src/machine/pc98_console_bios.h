// The PC-98 MS-DOS console BIOS key definitions, as a simulated PC keeps
// them: INT DCh reads and defines all keys (standard or extended layout) and
// sets the CTRL-function-key switch, and each key sends the string that is
// defined for it at the moment it is pressed.
#pragma once

#include "machine/pc98_keys.h"
#include "machine/simulated_pc.h"

#include <cstdint>
#include <string>

namespace zeb {

class pc98_console_bios {
  public:
    // Installs INT DCh on pc; this object must outlive every call of it.
    // extended_set: the DOS has the VF keys and the CTRL combinations and
    // answers the product query. The keys start with the user's definitions
    // a PC-98 has before any program changes them.
    pc98_console_bios(simulated_pc& pc, bool extended_set);

    // What key (a pc98_key number) sends now: empty when its definition is
    // empty, or for a CTRL key while the switch is off.
    std::string sends(int key) const;

    // The definitions of every key, in the extended layout.
    const std::uint8_t* definitions() const { return definitions_; }
    bool ctrl_switch_on() const;

  private:
    bool answer(registers& regs);
    // Copy between the extended-layout store and a block in layout.
    void read_out(std::uint8_t* block, bool extended) const;
    void define_from(const std::uint8_t* block, bool extended);

    simulated_pc& pc_;
    bool extended_set_;
    std::uint8_t definitions_[extended_block_size];
};

} // namespace zeb
