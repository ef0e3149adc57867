#include "platform/src/Container_Services.hpp"

#include "platform/src/Fatal_Error.hpp"
#include "platform/src/Tervok_Platform.hpp"

#include <string_view>

namespace Container_Services {

namespace {

void log_text(const ECOA::log_type& log, Tervok_Platform::loglevel level) {
    // A size past 255 would read beyond data; it breaks the record's invariant, so it is a range
    // error rather than a read out of bounds.
    if (log.current_size > ECOA::log_elements_index_type_last) {
        Fatal_Error::raise(Fatal_Error::kind::range, "log record size above 255");
    }
    const std::string_view text{&log.data[1], log.current_size};
    Tervok_Platform::log(text, log.current_size, level);
}

} // namespace

void log_trace(const ECOA::log_type& log) { log_text(log, Tervok_Platform::loglevel::info); }
void log_debug(const ECOA::log_type& log) { log_text(log, Tervok_Platform::loglevel::debug); }
void log_info(const ECOA::log_type& log) { log_text(log, Tervok_Platform::loglevel::info); }
void log_warning(const ECOA::log_type& log) { log_text(log, Tervok_Platform::loglevel::warning); }
void raise_error(const ECOA::log_type& log) { log_text(log, Tervok_Platform::loglevel::error); }
void raise_fatal_error(const ECOA::log_type& log) {
    log_text(log, Tervok_Platform::loglevel::error);
}

ECOA::hr_time_type relative_local_time() { return Tervok_Platform::clock<ECOA::hr_time_type>(); }
ECOA::global_time_type global_time() { return Tervok_Platform::clock<ECOA::global_time_type>(); }

} // namespace Container_Services
