// The POSIX host's process: its set-up, its error texts and its end.
#include "platform/host/Host.hpp"

#include <csignal>
#include <cstring>

#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace Host {

namespace {

void ignore_signal(int signal) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN; // NOLINT(cppcoreguidelines-pro-type-union-access)
    sigemptyset(&ignore.sa_mask);
    ::sigaction(signal, &ignore, nullptr);
}

} // namespace

void start_process() {
    // The standard streams are unbuffered by construction: every line goes from its own buffer
    // to write(2) at once, and stdio is never used. Setting stdio's buffering as well would
    // change no byte of output and cost some 60 kB of resident memory, for the stdio code it
    // pulls in.
    ignore_signal(SIGPIPE);
    ignore_signal(SIGXFSZ);
#if defined(__linux__)
    // Linux lets a sleep of an ordinary thread end up to 50 us late so that wake-ups can be
    // merged; measured, 1 ns of slack brings every pass start closer to its grid point. (0
    // would restore the default.)
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}
// glibc's strerrordesc_np needs no locale, so reporting never allocates; another C library's
// strerror does the same job.
const char* error_text(int error) {
#if defined(__GLIBC__)
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : "unknown error";
#else
    return std::strerror(error); // NOLINT(concurrency-mt-unsafe): one thread
#endif
}

void exit(int status) { ::_exit(status); }

} // namespace Host
