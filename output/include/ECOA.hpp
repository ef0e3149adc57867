// ECOA base vocabulary: the scalar types, time records, bounded log text and constant sets that
// the platform, the containers and the modules pass to one another. Besides the default values
// of the records, the only behaviour is the range checks (fits_*) of values entering a type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ECOA {

// Scalars. Widths and signedness are fixed by the standard; where a range is narrower than the
// machine type it is given by the _first/_last constants and checked where a value enters.
using boolean_8_type = bool;
using character_8_type = char;
using byte_type = std::uint8_t;
using signed_8_type = std::int8_t;
using signed_16_type = std::int16_t;
using signed_32_type = std::int32_t;
using signed_64_type = std::int64_t;
using unsigned_8_type = std::uint8_t;
using unsigned_16_type = std::uint16_t;
using unsigned_32_type = std::uint32_t;
using unsigned_64_type = std::uint64_t;
using float_32_type = float;
using float_64_type = double;
using seconds_type = std::uint32_t;
using nanoseconds_type = std::int32_t;
using log_elements_index_type = std::uint32_t;
using error_id_type = std::uint32_t;
using asset_id_type = std::uint32_t;

static_assert(sizeof(boolean_8_type) == 1 && sizeof(character_8_type) == 1);
static_assert(sizeof(float_32_type) == 4 && sizeof(float_64_type) == 8);

// The most negative two's-complement value is outside signed_32_type, so negation never overflows.
inline constexpr signed_32_type signed_32_type_first = -2147483647;
inline constexpr signed_32_type signed_32_type_last = 2147483647;
inline constexpr seconds_type seconds_type_last = 4294967295U;
inline constexpr nanoseconds_type nanoseconds_type_first = 0;
inline constexpr nanoseconds_type nanoseconds_type_last = 999999999;
inline constexpr log_elements_index_type log_elements_index_type_last = 255;

/// True when a host seconds count fits seconds_type.
constexpr bool fits_seconds_type(std::int64_t value) {
    return value >= 0 && value <= std::int64_t{seconds_type_last};
}
/// True when a host nanoseconds count fits nanoseconds_type.
constexpr bool fits_nanoseconds_type(std::int64_t value) {
    return value >= nanoseconds_type_first && value <= nanoseconds_type_last;
}

// Constant sets: open 32-bit values with named constants, not closed enumerations, so a variable
// can hold any value a peer sends.
using return_status_type = std::uint32_t;
inline constexpr return_status_type return_status_type_ok = 0;
inline constexpr return_status_type return_status_type_invalid_handle = 1;
inline constexpr return_status_type return_status_type_data_not_initialized = 2;
inline constexpr return_status_type return_status_type_no_data = 3;
inline constexpr return_status_type return_status_type_invalid_identifier = 4;
inline constexpr return_status_type return_status_type_no_response = 5;
inline constexpr return_status_type return_status_type_operation_already_pending = 6;
inline constexpr return_status_type return_status_type_clock_unsynchronized = 7;
inline constexpr return_status_type return_status_type_resource_not_available = 8;
inline constexpr return_status_type return_status_type_operation_not_available = 9;
inline constexpr return_status_type return_status_type_invalid_parameter = 10;

using asset_type = std::uint32_t;
inline constexpr asset_type asset_type_component = 0;
inline constexpr asset_type asset_type_protection_domain = 1;
inline constexpr asset_type asset_type_node = 2;
inline constexpr asset_type asset_type_platform = 3;
inline constexpr asset_type asset_type_service = 4;
inline constexpr asset_type asset_type_deployment = 5;

using error_type = std::uint32_t;
inline constexpr error_type error_type_resource_not_available = 0;
inline constexpr error_type error_type_unavailable = 1;
inline constexpr error_type error_type_memory_violation = 2;
inline constexpr error_type error_type_numerical_error = 3;
inline constexpr error_type error_type_illegal_instruction = 4;
inline constexpr error_type error_type_stack_overflow = 5;
inline constexpr error_type error_type_deadline_violation = 6;
inline constexpr error_type error_type_overflow = 7;
inline constexpr error_type error_type_underflow = 8;
inline constexpr error_type error_type_illegal_input_args = 9;
inline constexpr error_type error_type_illegal_output_args = 10;
inline constexpr error_type error_type_error = 11;
inline constexpr error_type error_type_fatal_error = 12;
inline constexpr error_type error_type_hardware_fault = 13;
inline constexpr error_type error_type_power_fail = 14;
inline constexpr error_type error_type_communication_error = 15;
inline constexpr error_type error_type_invalid_config = 16;
inline constexpr error_type error_type_initialisation_problem = 17;
inline constexpr error_type error_type_clock_unsynchronized = 18;
inline constexpr error_type error_type_unknown_operation = 19;
inline constexpr error_type error_type_operation_overrated = 20;
inline constexpr error_type error_type_operation_underrated = 21;

using recovery_action_type = std::uint32_t;
inline constexpr recovery_action_type recovery_action_type_shutdown = 0;
inline constexpr recovery_action_type recovery_action_type_cold_restart = 1;
inline constexpr recovery_action_type recovery_action_type_warm_restart = 2;
inline constexpr recovery_action_type recovery_action_type_change_deployment = 3;

using seek_whence_type = std::uint32_t;
inline constexpr seek_whence_type seek_whence_type_seek_set = 0;
inline constexpr seek_whence_type seek_whence_type_seek_cur = 1;
inline constexpr seek_whence_type seek_whence_type_seek_end = 2;

// Three time records of one shape. They are distinct types on purpose: a duration never passes
// for a time stamp, nor a global time for a local one.
struct hr_time_type {
    seconds_type seconds = 0;
    nanoseconds_type nanoseconds = 0;
};
struct global_time_type {
    seconds_type seconds = 0;
    nanoseconds_type nanoseconds = 0;
};
struct duration_type {
    seconds_type seconds = 0;
    nanoseconds_type nanoseconds = 0;
};
static_assert(!std::is_convertible_v<hr_time_type, global_time_type> &&
              !std::is_convertible_v<global_time_type, duration_type> &&
              !std::is_convertible_v<duration_type, hr_time_type>);

// Bounded text: the characters are data[1] .. data[current_size]; data[0] is never part of it,
// so a log_type carries at most 255 characters.
inline constexpr std::size_t log_elements_count = 256;
using log_elements_type = std::array<character_8_type, log_elements_count>;
struct log_type {
    log_elements_index_type current_size = 0;
    log_elements_type data{};
};

// File name record of the standard vocabulary; nothing here uses it, so it has no default.
inline constexpr std::size_t pinfo_filename_elements_count = 256;
using pinfo_filename_elements_type = std::array<character_8_type, pinfo_filename_elements_count>;
struct pinfo_filename_type {
    signed_16_type current_size;
    pinfo_filename_elements_type data;
};

} // namespace ECOA
