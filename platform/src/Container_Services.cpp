#include "platform/src/Container_Services.hpp"

#include "platform/src/Fatal_Error.hpp"
#include "platform/src/Tervok_Platform.hpp"

#include <string_view>

namespace Container_Services {

void log_record(const ECOA::log_type& log, Tervok_Platform::loglevel level) {
    // A size past 255 would read beyond data; it breaks the record's invariant, so it is a range
    // error rather than a read out of bounds.
    if (log.current_size > ECOA::log_elements_index_type_last) {
        Fatal_Error::raise(Fatal_Error::kind::range, "log record size above 255");
    }
    const std::string_view text{&log.data[1], log.current_size};
    Tervok_Platform::log(text, log.current_size, level);
}

} // namespace Container_Services
