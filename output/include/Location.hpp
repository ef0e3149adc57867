// Geographic position record passed between the steering and I/O modules.
#pragma once

#include "output/include/ECOA.hpp"

namespace Location {

/// A position; like the ECOA record it has no default, so a new one stays unset until assigned.
struct location {
    ECOA::signed_32_type latitude;
    ECOA::signed_32_type longitude;
};

static_assert(sizeof(location) == 8, "a port message carries exactly one location");

} // namespace Location
