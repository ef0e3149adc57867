// The call filter of the filtered C loop (c_loop.c): the program's own, from the same source.
#include "platform/host/posix/Host_Posix_Filter.hpp"

#include <unistd.h>

namespace {

[[noreturn]] void refused(const Host_Posix_Filter::refused_call& /*call*/) { _exit(1); }

} // namespace

extern "C" void c_loop_confine() { Host_Posix_Filter::confine_system_calls(refused); }
