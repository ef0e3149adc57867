// The end of the image on a board with no debugger attached: nothing runs after it, and the
// processor waits with its interrupts masked until the board is reset.
#include "platform/host/Host.hpp"

namespace Host {

void exit(int /*status*/) {
    for (;;) {
        asm volatile("cpsid if\n\twfi");
    }
}

} // namespace Host
