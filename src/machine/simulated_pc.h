// A simulated PC: 1 MiB of real-mode memory, a port map, interrupt services
// and an environment of its own. Tests build one per case; host_pc dresses
// one as the machine zeb runs on. The keyboard services (IBM keyboard BIOS,
// DOS console input) are ready-made, over two queues.
#pragma once

#include "machine/machine_access.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zeb {

class simulated_pc : public machine_access {
  public:
    // A service: returns true when it answered the call (regs changed as the
    // service does), false to leave it to the services installed before it.
    using service = std::function<bool(registers&)>;

    struct interrupt_call {
        std::uint8_t number;
        registers in; // the registers on the way in
    };

    // A key waiting in the IBM keyboard buffer, with the shift flags that the
    // flag byte 0040:0017 shows once it is taken.
    struct bios_key {
        std::uint8_t character;
        std::uint8_t scan_code;
        std::uint8_t flags;
    };

    static constexpr std::uint32_t memory_size = 1u << 20;
    static constexpr far_address transfer_address = {0x1000, 0x0000};
    // How long a read that must not wait may still wait for the next key.
    static constexpr int poll_wait_ms = 500;

    simulated_pc();
    // Its services may hold on to the machine itself: it stays where it is.
    simulated_pc(const simulated_pc&) = delete;
    simulated_pc& operator=(const simulated_pc&) = delete;

    // Back to a machine just built: memory and ports 0, no services, no
    // environment, empty queues and log.
    void reset();

    std::uint8_t read_byte(std::uint16_t segment, std::uint16_t offset) override;
    std::uint16_t read_word(std::uint16_t segment, std::uint16_t offset) override;
    std::uint8_t in_byte(std::uint16_t port) override;
    std::uint16_t in_word(std::uint16_t port) override;
    void interrupt(std::uint8_t number, registers& regs) override;
    const char* environment(const char* name) override;
    far_address transfer_area() override { return transfer_address; }
    void write_memory(far_address at, const void* bytes, std::size_t count) override;
    void read_memory(far_address at, void* bytes, std::size_t count) override;

    // Setting the machine up.
    void poke_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
    void poke_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
    void set_port_byte(std::uint16_t port, std::uint8_t value) { port_bytes_[port] = value; }
    void set_port_word(std::uint16_t port, std::uint16_t value) { port_words_[port] = value; }
    void set_environment(const std::string& name, const std::string& value) {
        environment_[name] = value;
    }
    // Answer interrupt number with handler before the services already there.
    void on_interrupt(std::uint8_t number, service handler);

    // INT 16h AH=00h/01h over bios_keys; the flag byte follows the key taken.
    void install_ibm_keyboard();
    // INT 21h AH=06h (DL=FFh, no wait) and AH=07h/08h (wait): the bytes of
    // console_bytes, then the keys of bios_keys, a key without a character
    // as 0x00 and then its scan code.
    void install_dos_console();

    std::deque<bios_key> bios_keys;
    std::deque<std::uint8_t> console_bytes;

    // What was asked of the machine, while keep_log is set.
    bool keep_log = true;
    std::vector<interrupt_call> calls;
    std::vector<std::uint32_t> addresses_read; // linear addresses of byte and word reads

    static std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
        return ((std::uint32_t{segment} << 4) + offset) & (memory_size - 1);
    }

  protected:
    // Called when a keyboard read finds both queues empty: may queue what the
    // next key sends. Waits at most timeout_ms (negative: as long as it takes
    // for a key that sends something). Returns whether something was queued.
    virtual bool wait_for_key(int timeout_ms);

  private:
    bool next_console_byte(std::uint8_t& byte, bool wait);
    bool have_bios_key(bool wait);
    bios_key take_bios_key();

    struct free_memory {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    // Zeroed by calloc, so that the pages the program never touches take no
    // room in memory.
    std::unique_ptr<std::uint8_t[], free_memory> memory_;
    std::map<std::uint16_t, std::uint8_t> port_bytes_;
    std::map<std::uint16_t, std::uint16_t> port_words_;
    std::map<std::string, std::string> environment_;
    std::array<std::vector<service>, 256> services_; // by interrupt number, newest last
    bool keeps_ibm_flags_ = false;
};

} // namespace zeb
