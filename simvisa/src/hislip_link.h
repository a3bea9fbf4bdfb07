// A HiSLIP session to a LAN instrument (TCPIP::host::hislipN[,port]::INSTR).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device_link.h"
#include "lan/hislip.h"
#include "platform/sockets.h"

namespace simvisa {

/// @brief Where a LAN device name "hislipN[,port]" (any case) points: the sub-address sent
/// in Initialize and the server's port (4880 when not given).
struct HislipDevice {
    std::string subAddress;
    int port = lan::hislip::kDefaultPort;
};
// The name's parts; nullopt when it is no HiSLIP device name (VXI-11's "inst0", a port that
// is no number from 1 to 65535, anything after it).
std::optional<HislipDevice> ParseHislipDevice(std::string_view lanDevice);

/// @brief Both channels of one HiSLIP session, in synchronized mode; one per VISA session.
class HislipLink : public DeviceLink {
public:
    // The largest payload this side takes in one message (VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB
    // is this in kilobytes); a response may span any number of messages.
    static constexpr std::uint64_t kMaxPayload = 1024 * 1024;
    // A response message longer than this is a broken server: the session is given up.
    static constexpr std::size_t kMaxResponse = 64u << 20;

    // Opens both channels to host:port and initialises the session for `subAddress`
    // ("hislip0"), within `timeout`. nullptr and `status` set when that fails:
    // VI_ERROR_RSRC_NFOUND (nobody there, or not HiSLIP), VI_ERROR_RSRC_BUSY (the server
    // takes no more clients), VI_ERROR_TMO.
    static std::unique_ptr<HislipLink> Connect(const std::string& host, int port,
                                               const std::string& subAddress,
                                               std::chrono::milliseconds timeout, ViStatus& status);
    // The same for a resource's host and LAN device name ("hislip0,4880"):
    // VI_ERROR_RSRC_NFOUND when the name is no HiSLIP device name.
    static std::unique_ptr<HislipLink> Open(const std::string& host, std::string_view lanDevice,
                                            std::chrono::milliseconds timeout, ViStatus& status);
    ~HislipLink() override;
    HislipLink(const HislipLink&) = delete;
    HislipLink& operator=(const HislipLink&) = delete;

    ViStatus Write(std::string_view bytes, bool end) override;
    ViStatus Read(Clock::time_point deadline, std::string& message) override;
    // The device-clear handshake over both channels, within 10 s. A read another thread
    // waits in ends with VI_ERROR_ABORT.
    void Clear() override;
    ViStatus ClearDevice(Clock::time_point deadline) override;
    // The status byte (AsyncStatusQuery), with MAV (bit 4) while a response waits.
    ViStatus ReadStatusByte(Clock::time_point deadline, ViUInt16& stb);
    // A group execute trigger (Trigger on the synchronous channel).
    ViStatus Trigger();
    // Asks for the exclusive lock (empty `key`) or a shared lock named `key`, waiting up to
    // `lockTimeoutMs` for another session to give it up: VI_SUCCESS, or VI_ERROR_TMO when it
    // was not granted in time.
    ViStatus Lock(const std::string& key, ViUInt32 lockTimeoutMs, Clock::time_point deadline);
    // Releases the lock held (the exclusive one first): VI_ERROR_SESN_NLOCKED when none.
    ViStatus Unlock(Clock::time_point deadline) override;

    // The session's operations, as the device link offers them.
    ViStatus ReadStb(Clock::time_point deadline, ViUInt16& stb) override
    {
        return ReadStatusByte(deadline, stb);
    }
    ViStatus Trigger(Clock::time_point /*deadline*/) override { return Trigger(); }
    // VI_ATTR_TMO_VALUE: how long a write may wait for the server to take its bytes.
    void SetWriteTimeout(ViUInt32 timeoutMs) override { m_writeTimeoutMs = timeoutMs; }
    ViStatus Lock(ViUInt32 waitMs, Clock::time_point deadline) override
    {
        return Lock(std::string(), waitMs, deadline);
    }
    std::optional<AttrValue> LinkAttribute(ViAttr attr) override
    {
        if (attr == VI_ATTR_TCPIP_HISLIP_VERSION) return AttrValue{Version(), {}};
        if (attr == VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB) return AttrValue{MaxMessageKb(), {}};
        return std::nullopt;
    }

    // The negotiated protocol version as VISA gives it (ViVersion: 1.0 is 0x00100000).
    ViUInt32 Version() const
    {
        return static_cast<ViUInt32>(m_version >> 8) << 20 | (m_version & 0xFF) << 8;
    }
    ViUInt32 MaxMessageKb() const { return static_cast<ViUInt32>(kMaxPayload / 1024); }
    // The largest payload the server takes, as it said.
    std::uint64_t ServerMaxPayload() const { return m_serverMax; }

private:
    struct Channel {
        explicit Channel(platform::Socket s) : fd(s), decoder(kMaxPayload) {}
        platform::Socket fd;
        lan::hislip::Decoder decoder;
        std::string in; // received, not yet decoded
        std::mutex mutex;
    };
    HislipLink(platform::Socket sync, platform::Socket async);
    ViStatus Send(Channel& ch, const std::string& bytes, Clock::time_point deadline);
    ViStatus Receive(Channel& ch, Clock::time_point deadline);
    ViStatus AsyncExchange(const std::string& request, lan::hislip::Type answer,
                           Clock::time_point deadline, lan::hislip::Header& header,
                           std::string* payload = nullptr);
    std::uint8_t TakeRmt();

    Channel m_sync;
    Channel m_async;
    std::uint16_t m_version = lan::hislip::kVersion10;
    std::uint16_t m_sessionId = 0;
    std::uint64_t m_serverMax = 0;
    // Under m_sync.mutex:
    std::uint32_t m_nextId = lan::hislip::kFirstMessageId;
    std::string m_partial; // the response being received
    // Read by the asynchronous channel's requests too:
    std::atomic<std::uint32_t> m_lastId{lan::hislip::kFirstMessageId - 2}; // the last sent
    std::atomic<bool> m_delivered{false}; // a whole response came since the last message sent
    std::atomic<bool> m_lost{false};
    std::atomic<int> m_clearWaiting{0}; // device clears waiting for the synchronous channel
    std::atomic<ViUInt32> m_writeTimeoutMs{2000}; // VI_ATTR_TMO_VALUE's default
};

} // namespace simvisa
