// The texts of the POSIX entry's own fatal reports, each made in a bounded text: what start-up
// could not give back, and what a SIGSYS brought. The entry raises them; this unit only writes.
#pragma once

#include "platform/host/posix/Host_Posix_Filter.hpp"
#include "platform/host/posix/Host_Posix_Real_Time.hpp"
#include "platform/src/Bounded_Text.hpp"

#include <cstddef>

namespace Host_Posix_Report {

/// Room for the longest report: every privilege named, or a refused call of an unknown ABI with
/// the longest number.
inline constexpr std::size_t text_capacity = 320;

/// A report's text, not terminated (Bounded_Text::view gives it).
using report_text = Bounded_Text::text<text_capacity>;

/// Names each privilege left, as in "start-up could not give back every privilege: permitted
/// capabilities kept; effective capabilities kept"; empty when nothing is left.
report_text privileges_text(const Host_Posix_Real_Time::privileges_left& left);

/// What a SIGSYS brought: a refused call (its number and ABI, or a write's descriptor), or the
/// process that sent it.
report_text forbidden_call_text(const Host_Posix_Filter::refused_call& call);

} // namespace Host_Posix_Report
