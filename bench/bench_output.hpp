// The measured code writes its lines to standard output; benchmarks send that to /dev/null and
// print their own report on a copy of the original standard output.
#pragma once

#include <cstdio>

namespace Bench_Output {

/// Moves standard output to /dev/null and returns a stream on the original one.
std::FILE* divert_standard_output();

} // namespace Bench_Output
