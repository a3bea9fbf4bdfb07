// Texts for the statuses the driver returns: its own, and the VISA ones it may pass on.
#pragma once

#include <string_view>

#include "visa.h"

namespace mtq2718 {

/// The driver's text for one of its own statuses (parameter errors, identification,
/// invalid answers, loading VISA), or an empty view for any other status.
std::string_view DriverStatusText(ViStatus status);

/// A text for the common VISA statuses, for when VISA itself cannot give one (not loaded,
/// or its viStatusDesc fails); an empty view for the rest.
std::string_view FallbackVisaStatusText(ViStatus status);

/// Copies a text into a caller's 256-character buffer: cut at 255 characters, always ended
/// with a zero.
void CopyText(std::string_view text, ViChar out[256]);

} // namespace mtq2718
