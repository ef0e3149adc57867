// Whether the process runs under valgrind, whose tools run inside the process and make calls and
// allocations of their own: the call filter would refuse their calls, and the memory lock would
// lock their memory too, so neither is taken under valgrind.
#pragma once

namespace Host_Posix_Valgrind {

/// True under any of valgrind's tools; false on a processor (and on a target whose request this
/// unit does not know).
bool running();

} // namespace Host_Posix_Valgrind
