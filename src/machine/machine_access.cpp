// The installed machine, and the empty machine used before one is installed.
#include "machine/machine_access.h"

#include <cstring>

namespace zeb {

namespace {

// Gives callers one shared machine through a pointer that install_machine sets; until then they
// reach an inert one that reads as zero and ignores writes.
class empty_machine : public machine_access {
  public:
    std::uint8_t read_byte(std::uint16_t, std::uint16_t) override { return 0; }
    std::uint16_t read_word(std::uint16_t, std::uint16_t) override { return 0; }
    std::uint8_t in_byte(std::uint16_t) override { return 0; }
    std::uint16_t in_word(std::uint16_t) override { return 0; }
    // The registers keep what the caller put in them, so no result or carry is set.
    void interrupt(std::uint8_t, registers&) override {}
    const char* environment(const char*) override { return nullptr; }
    far_address transfer_area() override { return {}; }
    void write_memory(far_address, const void*, std::size_t) override {}
    void read_memory(far_address, void* bytes, std::size_t count) override {
        // Cleared so that the caller's buffer is never left unset.
        std::memset(bytes, 0, count);
    }
};

empty_machine nothing_installed;
machine_access* installed = nullptr;

} // namespace

machine_access& the_machine() {
    return installed ? *installed : nothing_installed;
}
// The pointer is not owned: the machine must outlive its use, and null brings back the empty one.
void install_machine(machine_access* machine) {
    installed = machine;
}

} // namespace zeb
