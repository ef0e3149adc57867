// The port read of a host with no port driver attached, as both real hosts are today: it waits
// out its timeout on the host's own clock and receives nothing. A host with a driver links its
// own read_port instead of this.
#include "platform/host/Host.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace Host {

std::size_t read_port(std::int32_t /*port*/, std::span<std::byte> /*buffer*/, nanoseconds timeout) {
    nanoseconds now = 0;
    if (timeout > 0 && monotonic_now(now) == 0) {
        static_cast<void>(sleep_until(now + timeout));
    }
    return 0;
}

} // namespace Host
