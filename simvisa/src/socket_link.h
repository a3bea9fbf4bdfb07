// A raw TCP socket to a SCPI server, as a LAN instrument's socket port offers.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "device_link.h"
#include "platform/sockets.h"

namespace simvisa {

/// @brief A connected socket to host:port; one per session.
class SocketLink : public DeviceLink {
public:
    // Connects within `timeout`; nullptr and `status` set when that fails.
    static std::unique_ptr<SocketLink> Connect(const std::string& host, int port,
                                               std::chrono::milliseconds timeout, ViStatus& status);
    ~SocketLink() override;
    SocketLink(const SocketLink&) = delete;
    SocketLink& operator=(const SocketLink&) = delete;

    ViStatus Write(std::string_view bytes, bool end) override;
    ViStatus Read(Clock::time_point deadline, std::string& message) override;
    void Clear() override;

private:
    explicit SocketLink(platform::Socket fd) : m_fd(fd) {}

    platform::Socket m_fd;
    std::mutex m_mutex;  // the socket and the fields below; held while a read waits
    std::string m_input; // received bytes not yet handed out as a message
    bool m_lost = false;
};

// A TCP connection to host:port (a name, an IPv4 address or a bracketed IPv6 one), made
// within `timeout`, non-blocking, without Nagle's delay. kNoSocket and `status` set
// (VI_ERROR_RSRC_NFOUND) when nothing answers there.
platform::Socket ConnectStream(const std::string& host, int port, std::chrono::milliseconds timeout,
                               ViStatus& status);

// The milliseconds left until `deadline` for a poll: 0 once it has passed, at most 10^9.
int RemainingMs(Clock::time_point deadline);

// Where the first response message in `data` ends (one past its line feed), or 0 while it is
// still incomplete. Definite-length blocks (#<n><length><bytes>) and quoted strings are
// skipped, so a line feed inside binary data does not end the message. Exposed for tests.
size_t FindMessageEnd(std::string_view data);

} // namespace simvisa
