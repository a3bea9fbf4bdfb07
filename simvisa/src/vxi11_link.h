// A VXI-11 link to a LAN instrument or gateway: ONC RPC over TCP to its core channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "device_link.h"
#include "platform/sockets.h"

namespace simvisa {

class RpcChannel;

/// @brief One VXI-11 link (create_link ... destroy_link) on its own core-channel connection.
class Vxi11Link : public DeviceLink {
public:
    // Finds the core channel (through the portmapper on port 111 unless `corePort` >= 0),
    // connects and creates a link to `device` ("inst0", "gpib0,5"), all within `timeout`.
    // nullptr and `status` set when that fails: VI_ERROR_RSRC_NFOUND when nothing answers
    // or the device is not there, VI_ERROR_RSRC_BUSY when the instrument has no link to
    // spare, VI_ERROR_IO when the peer does not speak VXI-11.
    static std::unique_ptr<Vxi11Link> Connect(const std::string& host, int corePort,
                                              const std::string& device,
                                              std::chrono::milliseconds timeout, ViStatus& status);
    ~Vxi11Link() override; // destroy_link, briefly waited for
    Vxi11Link(const Vxi11Link&) = delete;
    Vxi11Link& operator=(const Vxi11Link&) = delete;

    ViStatus Write(std::string_view bytes, bool end) override;
    ViStatus Read(Clock::time_point deadline, std::string& message) override;
    void Clear() override;
    ViStatus ClearDevice(Clock::time_point deadline) override;
    ViStatus ReadStb(Clock::time_point deadline, ViUInt16& stb) override;
    ViStatus Trigger(Clock::time_point deadline) override;
    ViStatus Lock(ViUInt32 waitMs, Clock::time_point deadline) override;
    ViStatus Unlock(Clock::time_point deadline) override;
    void SetReadTermChar(int termChar) override { m_termChar = termChar; }
    void SetWriteTimeout(ViUInt32 timeoutMs) override { m_writeTimeout = timeoutMs; }
    std::optional<AttrValue> LinkAttribute(ViAttr attr) override;

private:
    Vxi11Link(std::unique_ptr<RpcChannel> core, std::string host, std::string address);
    // One core-channel call; `results` the procedure's reply. Under m_mutex.
    ViStatus CoreCall(std::uint32_t proc, const std::string& args, Clock::time_point deadline,
                      std::string& results);
    // A procedure that answers the error alone, with the generic parameters.
    ViStatus GenericCall(std::uint32_t proc, Clock::time_point deadline);
    // device_abort on the abort channel: ends a call another thread waits in.
    void Abort();

    std::timed_mutex m_mutex; // the core channel; held for a whole call
    std::unique_ptr<RpcChannel> m_core;
    std::mutex m_abortMutex;             // the abort channel
    std::unique_ptr<RpcChannel> m_abort; // opened with the first abort
    const std::string m_host;
    const std::string m_address; // the peer's numeric address
    std::int32_t m_lid = 0;
    std::uint32_t m_abortPort = 0;
    std::size_t m_writeChunk = 1024; // the device's maxRecvSize, bounded
    std::atomic<int> m_termChar = -1;
    std::atomic<ViUInt32> m_writeTimeout = 2000; // ms
    std::atomic<bool> m_busy = false;            // a read or write waits for the device
};

} // namespace simvisa
