// The simulated digitizer as a HiSLIP instrument (synchronized mode, protocol 1.0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sockets.h"
#include "simdigitizer/digitizer.h"

namespace simdig {

/// @brief Serves one Digitizer over HiSLIP on a TCP port, beside the raw socket server.
///
/// A client opens two connections to the port: the synchronous channel (Initialize, then
/// Data/DataEnd both ways) and the asynchronous one (AsyncInitialize with the session id,
/// then device clear, status, locks, the maximum message size). Each session is a
/// connection of its own to the instrument (Digitizer::Connect), as a raw-socket client is,
/// so both kinds of client see one instrument. The bounds are the raw socket server's: a
/// session takes one of the instrument's client slots, shared with the other servers
/// (TakeClientSlot; Initialize when none is free: FatalError "maximum clients"), a payload of at
/// most kMaxPayload bytes taken (longer: Error "message too large", the payload skipped unread),
/// input held per connection bounded, nobody waiting for a client that does not read. One thread
/// serves everyone.
class HislipServer {
public:
    // The largest payload accepted in one message: the digitizer's own bound on a program
    // message, so one Data message never holds more than it could use.
    static constexpr std::uint64_t kMaxPayload = 64 * 1024;
    // The server's vendor id in AsyncInitializeResponse: "MT".
    static constexpr std::uint16_t kVendorId = 0x4D54;

    // Binds and listens on `address` and `port` (0: any free port). Throws
    // std::runtime_error with the reason on failure.
    HislipServer(Digitizer& digitizer, const std::string& address, int port, bool verbose);
    ~HislipServer();
    HislipServer(const HislipServer&) = delete;
    HislipServer& operator=(const HislipServer&) = delete;

    std::string Address() const { return m_strAddress; }
    int Port() const { return m_nPort; }

    // Serves clients until `stopSocket` becomes readable (platform::StopWakeSocket()).
    void Run(platform::Socket stopSocket);

private:
    struct Channel;
    struct Session;
    void AcceptWaiting();
    void OnEvents(Channel& ch, short events);
    void Process(Channel& ch);
    bool OnMessage(Channel& ch);
    void OnFirstMessage(Channel& ch);
    void OnSyncMessage(Session& s);
    void OnAsyncMessage(Session& s);
    void Pump(Session& s);
    void GrantLocks();
    bool LockedOut(const Session& s) const;
    std::uint8_t StatusByte(const Session& s);
    void Fatal(Channel& ch, std::uint8_t code, const std::string& text);
    void Send(Channel& ch);
    void CloseFinished();

    Digitizer& m_digitizer;
    std::unique_ptr<Digitizer> m_statusConnection; // asks *STB? for the status queries
    platform::Socket m_listen = platform::kNoSocket;
    std::string m_strAddress;
    int m_nPort = 0;
    bool m_bVerbose = false;
    std::uint16_t m_nextSessionId = 1;
    std::vector<std::unique_ptr<Channel>> m_channels;
    std::vector<std::unique_ptr<Session>> m_sessions;
};

// The value of `--hislip [PORT]` at argv[i]: the port given inline ("--hislip=N"), or as
// the next argument when that is a number (i then moves past it), else the default 4880.
// False when a port is given but is no number from 0 to 65535.
bool ParseHislipOption(const std::optional<std::string>& inlineValue, int argc, char** argv, int& i,
                       std::optional<int>& port);

// Runs `server` until the process is asked to stop, on a thread beside the raw socket
// server's. A failure of the server is said on stderr and ends the process with status 1.
void RunHislipServer(HislipServer& server);

} // namespace simdig
