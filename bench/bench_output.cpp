/*
 * Saves standard output on a new descriptor before /dev/null takes its place, so a report can
 * still reach it.
 */
#include "bench/bench_output.hpp"

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace Bench_Output {

std::FILE* divert_standard_output() {
    const int report = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (report < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
        std::perror("diverting standard output");
        std::exit(1);
    }
    ::close(null);
    std::FILE* stream = ::fdopen(report, "w");
    // Line buffering passes on each finished line, even to a file.
    std::setvbuf(stream, nullptr, _IOLBF, 0);
    return stream;
}

} // namespace Bench_Output
