// The simulated PC's memory, ports, services and keyboard queues.
#include "machine/simulated_pc.h"

#include <algorithm>
#include <new>

namespace zeb {

namespace {
std::uint8_t* zeroed_memory() {
    auto* bytes = static_cast<std::uint8_t*>(std::calloc(simulated_pc::memory_size, 1));
    if (!bytes) throw std::bad_alloc();
    return bytes;
}
} // namespace

simulated_pc::simulated_pc() : memory_(zeroed_memory()) {}

void simulated_pc::reset() {
    memory_.reset(zeroed_memory());
    port_bytes_.clear();
    port_words_.clear();
    environment_.clear();
    for (std::vector<service>& handlers : services_) handlers.clear();
    keeps_ibm_flags_ = false;
    bios_keys.clear();
    console_bytes.clear();
    calls.clear();
    addresses_read.clear();
}

std::uint8_t simulated_pc::read_byte(std::uint16_t segment, std::uint16_t offset) {
    std::uint32_t at = linear(segment, offset);
    if (keep_log) addresses_read.push_back(at);
    return memory_[at];
}

std::uint16_t simulated_pc::read_word(std::uint16_t segment, std::uint16_t offset) {
    std::uint32_t at = linear(segment, offset);
    if (keep_log) addresses_read.push_back(at);
    return static_cast<std::uint16_t>(memory_[at] | memory_[(at + 1) & (memory_size - 1)] << 8);
}

std::uint8_t simulated_pc::in_byte(std::uint16_t port) {
    auto found = port_bytes_.find(port);
    return found == port_bytes_.end() ? 0 : found->second;
}

std::uint16_t simulated_pc::in_word(std::uint16_t port) {
    auto found = port_words_.find(port);
    return found == port_words_.end() ? 0 : found->second;
}

void simulated_pc::interrupt(std::uint8_t number, registers& regs) {
    if (keep_log) calls.push_back({number, regs});
    const std::vector<service>& handlers = services_[number];
    for (auto handler = handlers.rbegin(); handler != handlers.rend(); ++handler)
        if ((*handler)(regs)) return;
}

const char* simulated_pc::environment(const char* name) {
    auto found = environment_.find(name);
    return found == environment_.end() ? nullptr : found->second.c_str();
}

void simulated_pc::write_memory(far_address at, const void* bytes, std::size_t count) {
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t to = linear(at.segment, at.offset);
    for (std::size_t i = 0; i < count; ++i) memory_[(to + i) & (memory_size - 1)] = from[i];
}

void simulated_pc::read_memory(far_address at, void* bytes, std::size_t count) {
    auto* to = static_cast<std::uint8_t*>(bytes);
    std::uint32_t from = linear(at.segment, at.offset);
    for (std::size_t i = 0; i < count; ++i) to[i] = memory_[(from + i) & (memory_size - 1)];
}

void simulated_pc::poke_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    memory_[linear(segment, offset)] = value;
}

void simulated_pc::poke_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    std::uint32_t at = linear(segment, offset);
    memory_[at] = static_cast<std::uint8_t>(value);
    memory_[(at + 1) & (memory_size - 1)] = static_cast<std::uint8_t>(value >> 8);
}

void simulated_pc::on_interrupt(std::uint8_t number, service handler) {
    services_[number].push_back(std::move(handler));
}

bool simulated_pc::wait_for_key(int) {
    return false;
}

bool simulated_pc::have_bios_key(bool wait) {
    if (!bios_keys.empty()) return true;
    if (wait) {
        while (bios_keys.empty())
            if (!wait_for_key(-1)) return false;
        return true;
    }
    wait_for_key(poll_wait_ms);
    return !bios_keys.empty();
}

simulated_pc::bios_key simulated_pc::take_bios_key() {
    bios_key key = bios_keys.front();
    bios_keys.pop_front();
    if (keeps_ibm_flags_) poke_byte(0x0040, 0x0017, key.flags);
    return key;
}

bool simulated_pc::next_console_byte(std::uint8_t& byte, bool wait) {
    for (bool asked = false;; asked = true) {
        if (!console_bytes.empty()) {
            byte = console_bytes.front();
            console_bytes.pop_front();
            return true;
        }
        if (!bios_keys.empty()) {
            bios_key key = take_bios_key();
            byte = key.character;
            if (key.character == 0) console_bytes.push_back(key.scan_code);
            return true;
        }
        if (!wait && asked) return false;
        if (!wait_for_key(wait ? -1 : poll_wait_ms) && wait) return false;
    }
}

void simulated_pc::install_ibm_keyboard() {
    keeps_ibm_flags_ = true;
    on_interrupt(0x16, [this](registers& regs) {
        switch (regs.ah()) {
        case 0x00: {
            if (!have_bios_key(true)) {
                regs.ax = 0;
                return true;
            }
            bios_key key = take_bios_key();
            regs.ax = static_cast<std::uint16_t>(key.scan_code << 8 | key.character);
            return true;
        }
        case 0x01:
            regs.zero = !have_bios_key(false);
            if (!regs.zero) {
                const bios_key& key = bios_keys.front();
                regs.ax = static_cast<std::uint16_t>(key.scan_code << 8 | key.character);
            }
            return true;
        default:
            return false;
        }
    });
}

void simulated_pc::install_dos_console() {
    on_interrupt(0x21, [this](registers& regs) {
        std::uint8_t byte = 0;
        switch (regs.ah()) {
        case 0x06:
            if (regs.dl() != 0xFF) return true; // output: nothing to show
            regs.zero = !next_console_byte(byte, false);
            regs.set_al(regs.zero ? 0 : byte);
            return true;
        case 0x07:
        case 0x08:
            next_console_byte(byte, true);
            regs.set_al(byte);
            return true;
        default:
            return false;
        }
    });
}

} // namespace zeb
