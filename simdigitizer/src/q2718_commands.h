// The Q2718's commands: the table the SCPI engine matches received headers against.
#pragma once

#include <span>

#include "scpi_handler.h"

namespace simdig {

/// The digitizer's command table, in the order headers are matched.
std::span<const HeaderEntry> Q2718Commands();

} // namespace simdig
