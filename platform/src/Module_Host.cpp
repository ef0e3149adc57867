/*
 * Forwards each call to Host or Fatal_Error and keeps no state; where is handed on so a fatal
 * report names the caller's line.
 */
#include "platform/src/Module_Host.hpp"

#include "platform/host/Host.hpp"
#include "platform/src/Fatal_Error.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Module_Host {

// Any nonzero result from Host is fatal and goes into the report as its error code.
void write_standard_output(std::string_view text, std::string_view what, source_location where) {
    if (const int error = Host::write_standard_output(text); error != 0) {
        Fatal_Error::raise(Fatal_Error::kind::device, what, error, where);
    }
}

std::size_t read_port(std::int32_t port, std::span<std::byte> buffer, std::int64_t timeout) {
    return Host::read_port(port, buffer, timeout);
}

// Passes 0 as the error code, since no host call failed here.
void range_error(std::string_view detail, source_location where) {
    Fatal_Error::raise(Fatal_Error::kind::range, detail, 0, where);
}

} // namespace Module_Host
