// A device's 32-bit registers and a board's linker-script symbols, as the boards reach them:
// devices are symbols whose addresses the board's linker script gives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Board {

/// The 32-bit device register at offset bytes into a device.
inline volatile std::uint32_t& reg(std::byte* device, std::size_t offset) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a device's registers
    return *reinterpret_cast<volatile std::uint32_t*>(device + offset);
}

/// A board symbol's address as a number.
inline std::uintptr_t address(const void* symbol) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    return reinterpret_cast<std::uintptr_t>(symbol);
}

/// What a stack word holds until something writes it: the high-water mark is the lowest word
/// that no longer holds it.
inline constexpr std::uint32_t stack_paint = 0x5741'4954; // "TIAW" in memory

} // namespace Board
