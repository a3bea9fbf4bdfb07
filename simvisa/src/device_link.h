// What stands behind an instrument session: something that takes program messages and gives
// response messages.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "attribute_table.h"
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

    // The operations below exist where the protocol carries them (VXI-11, HiSLIP); elsewhere
    // they are VI_ERROR_NSUP_OPER. Each gives up by `deadline`.
    // Device clear with the device's answer (a LAN device can fail it or be gone).
    virtual ViStatus ClearDevice(Clock::time_point /*deadline*/)
    {
        Clear();
        return VI_SUCCESS;
    }
    // The IEEE 488.2 status byte, as the device reports it out of band.
    virtual ViStatus ReadStb(Clock::time_point /*deadline*/, ViUInt16& /*stb*/)
    {
        return VI_ERROR_NSUP_OPER;
    }
    // A group execute trigger (*TRG as a bus command).
    virtual ViStatus Trigger(Clock::time_point /*deadline*/) { return VI_ERROR_NSUP_OPER; }
    // The device's own exclusive lock, waiting up to `waitMs` for another client's to go.
    virtual ViStatus Lock(ViUInt32 /*waitMs*/, Clock::time_point /*deadline*/)
    {
        return VI_ERROR_NSUP_OPER;
    }
    virtual ViStatus Unlock(Clock::time_point /*deadline*/) { return VI_ERROR_NSUP_OPER; }
    // The termination character the device may end a read at (-1: none), for protocols
    // that pass it to the device.
    virtual void SetReadTermChar(int /*termChar*/) {}
    // VI_ATTR_TMO_VALUE for the writes that follow, for protocols that give the device one.
    virtual void SetWriteTimeout(ViUInt32 /*timeoutMs*/) {}
    // A value only the connection knows (the peer's address, a negotiated version); nullopt
    // where it has none.
    virtual std::optional<AttrValue> LinkAttribute(ViAttr /*attr*/) { return std::nullopt; }
};

} // namespace simvisa
