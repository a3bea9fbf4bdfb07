// What stands behind an instrument session: something that takes program messages and gives
// response messages.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "visa.h"

namespace simvisa {

using Clock = std::chrono::steady_clock;

/// @brief The device end of a session: message-based, as a 488.2 instrument is. Every
/// member is safe to call while another thread is in another (a device clear comes while a
/// transfer is under way).
class DeviceLink {
public:
    virtual ~DeviceLink() = default;
    // Bytes to the device; `end` marks the last byte of a message (VISA's END).
    virtual ViStatus Write(std::string_view bytes, bool end) = 0;
    // One whole response message, whose last byte carries END. VI_ERROR_TMO when none arrives
    // by `deadline`; VI_ERROR_CONN_LOST or VI_ERROR_IO when the link broke.
    virtual ViStatus Read(Clock::time_point deadline, std::string& message) = 0;
    // Device clear: the device drops its input, its output and any pending answer.
    virtual void Clear() = 0;
};

} // namespace simvisa
