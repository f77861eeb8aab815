// The machine as detection and the keyboard drivers see it: real-mode memory,
// I/O ports, software interrupts and the environment. Nothing in the machine
// layer reaches the hardware, the BIOS or DOS any other way, so the same code
// runs on the simulated machine of a test and on the host machine under Linux.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb {

// A real-mode far address.
struct far_address {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    friend bool operator==(far_address, far_address) = default;
};

// The registers of a software interrupt: set on the way in, read on return.
struct registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
    bool carry = false;
    bool zero = false;

    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
    std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
    std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
    std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
    std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
    void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
    void set_dh(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0x00FF) | (v << 8)); }
    void set_dl(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0xFF00) | v); }
};

class machine_access {
  public:
    virtual ~machine_access() = default;

    // Real-mode memory at segment:offset (words little-endian).
    virtual std::uint8_t read_byte(std::uint16_t segment, std::uint16_t offset) = 0;
    virtual std::uint16_t read_word(std::uint16_t segment, std::uint16_t offset) = 0;

    // I/O ports.
    virtual std::uint8_t in_byte(std::uint16_t port) = 0;
    virtual std::uint16_t in_word(std::uint16_t port) = 0;

    // Issue software interrupt number with regs; regs holds what the service
    // returned, flags included. A service the machine lacks changes nothing.
    virtual void interrupt(std::uint8_t number, registers& regs) = 0;

    // The value of an environment variable, or nullptr when it is not set.
    virtual const char* environment(const char* name) = 0;

    // Far buffers handed to a service (DS:DX and the like) live in the
    // machine's memory: a program copies its data into this area before the
    // call and out of it afterwards. At least transfer_area_size bytes.
    virtual far_address transfer_area() = 0;
    virtual void write_memory(far_address at, const void* bytes, std::size_t count) = 0;
    virtual void read_memory(far_address at, void* bytes, std::size_t count) = 0;
};

constexpr std::size_t transfer_area_size = 1024;

// The machine the program runs on. Before one is installed it is a machine
// whose memory and ports read 0 and that has no services.
machine_access& the_machine();
void install_machine(machine_access* machine);

} // namespace zeb
