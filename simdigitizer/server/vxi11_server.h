// The simulated digitizer as a VXI-11 instrument: the core and abort channels over ONC RPC,
// and the portmapper by which clients find the core channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sockets.h"
#include "simdigitizer/digitizer.h"

namespace simdig {

/// @brief Serves one Digitizer over VXI-11 to several clients at once, each link with its
/// own connection to the instrument.
///
/// One thread serves every connection of the three channels (core, abort, portmapper) with
/// the raw socket server's bounds: at most kMaxClientConnections connections, counted with
/// the other servers' (a connection past that is closed at once), a record larger than maxRecvSize
/// plus its header closes its connection, a client that does not read its replies is not read from,
/// and nobody waits for anyone: a device_read waiting for an answer or a call waiting for a lock is
/// held back while the others are served.
class Vxi11Server {
public:
    // What a write may carry in one call, told to clients in create_link's reply; longer
    // messages arrive in several writes, the last one with END.
    static constexpr std::uint32_t kMaxRecvSize = 16 * 1024;
    // The most one device_read gives, whatever its requestSize (a larger request is capped,
    // not refused).
    static constexpr std::uint32_t kMaxReadSize = 1024 * 1024;
    static constexpr std::size_t kMaxLinks = 64;

    // How a client finds the core channel.
    enum class Portmapper {
        Served,     // this server answers on TCP and UDP port 111
        Registered, // a running portmapper (rpcbind) on 111 knows the core channel's port
        None,       // neither: clients must be given the port
    };

    // Binds the core channel to `address`:`corePort` (0: any free port) and the abort
    // channel to a free port; with `portmapper`, serves port 111 or registers with the
    // portmapper there. Throws std::runtime_error with the reason when the channels cannot
    // be bound (the portmapper's failure is told by PortmapperPath(), not thrown).
    Vxi11Server(Digitizer& digitizer, const std::string& address, int corePort, bool portmapper,
                bool verbose);
    ~Vxi11Server(); // withdraws a registration
    Vxi11Server(const Vxi11Server&) = delete;
    Vxi11Server& operator=(const Vxi11Server&) = delete;

    int CorePort() const { return m_nCorePort; }
    int AbortPort() const { return m_nAbortPort; }
    Portmapper PortmapperPath() const { return m_portmapper; }
    // One line for the operator: where the channels are and how clients find them.
    std::string Describe() const;

    // Serves until `stopSocket` becomes readable (platform::StopWakeSocket()).
    void Run(platform::Socket stopSocket);

private:
    struct Connection;
    struct Link;
    enum class Channel { Core, Abort, Portmap };
    using Clock = std::chrono::steady_clock;

    void SetUpPortmapper();
    void AcceptWaiting(platform::Socket listener, Channel channel);
    void Pump(Connection& c);
    // What a procedure comes to: results to send, a wait, or why neither.
    struct Outcome {
        enum Kind { Results, Wait, NoSuchProcedure, GarbageArgs } kind = Results;
        std::string results;
    };
    bool Dispatch(Connection& c, const std::string& record, Clock::time_point start);
    std::optional<std::string> Reply(Channel channel, Connection* c, std::string_view record,
                                     Clock::time_point start, std::uint32_t localAddress,
                                     bool& wait);
    Outcome CoreCall(Connection& c, std::uint32_t proc, std::string_view args,
                     Clock::time_point start);
    Outcome AbortCall(std::uint32_t proc, std::string_view args);
    Outcome PortmapCall(std::uint32_t vers, std::uint32_t proc, std::string_view args,
                        std::uint32_t localAddress);
    void ServeUdp();
    void Receive(Connection& c);
    void Send(Connection& c);
    void CloseFinished();
    Link* LinkOf(const Connection& c, std::int32_t lid);
    std::uint8_t StatusByte(Link& link);
    void WakeAt(Clock::time_point t);

    Digitizer& m_digitizer;
    std::unique_ptr<Digitizer> m_pStatus; // asks the instrument's *STB? for readstb
    bool m_bVerbose = false;
    std::string m_strAddress;
    std::uint32_t m_nAddress = 0; // host byte order
    platform::Socket m_core = platform::kNoSocket;
    platform::Socket m_abort = platform::kNoSocket;
    platform::Socket m_pmapTcp = platform::kNoSocket;
    platform::Socket m_pmapUdp = platform::kNoSocket;
    int m_nCorePort = 0;
    int m_nAbortPort = 0;
    Portmapper m_portmapper = Portmapper::None;
    std::string m_strPortmapperWhy; // why neither path was taken
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::map<std::int32_t, std::unique_ptr<Link>> m_links;
    std::int32_t m_nNextLid = 1;
    std::optional<std::int32_t> m_lockOwner; // the link that holds the instrument's lock
    std::optional<Clock::time_point> m_wake; // the soonest time a held call must be tried
    bool m_bAgain = false;                   // something changed that a held call waits for
};

} // namespace simdig
