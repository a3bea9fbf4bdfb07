// A raw-socket SCPI server in front of one simulated digitizer, as a LAN instrument has.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "client_slots.h"
#include "platform/sockets.h"
#include "simdigitizer/digitizer.h"

namespace simdig {

/// @brief Serves one Digitizer on a TCP port to several clients at once.
///
/// Messages are newline-terminated in both directions. Each client has a connection of its
/// own to the instrument (Digitizer::Connect): its own input, messages and answers, over the
/// settings, acquisition and error queue they all share. One thread serves everyone: a
/// client's messages are handed to its connection one at a time, each after the answer to
/// the one before has been sent, so a client may send several messages ahead without
/// interrupting its own queries; messages of different clients run one at a time, whole, as
/// they complete. Buffers are bounded per client: a client that does not read its answers
/// is not read from either (TCP holds it back), and nobody waits for it.
///
/// A client that shuts its sending side gets every answer it is owed, then is closed. A
/// client that goes away costs its own unfinished input and unsent answer only. Past
/// kMaxClients connections, counted with the other servers' (TakeClientSlot), a new
/// connection is closed at once with nothing sent.
class TcpServer {
public:
    static constexpr std::size_t kMaxClients = kMaxClientConnections; // with the other servers

    // Binds and listens on `address` (IPv4, or a name resolving to one) and `port`
    // (0: any free port), with the system's largest listen backlog. Throws
    // std::runtime_error with the reason on failure.
    TcpServer(Digitizer& digitizer, const std::string& address, int port, bool verbose);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    std::string Address() const { return m_strAddress; } // as bound, e.g. "127.0.0.1"
    int Port() const { return m_nPort; }                 // as bound, never 0

    // Serves clients until `stopSocket` becomes readable (platform::StopWakeSocket()).
    void Run(platform::Socket stopSocket);

private:
    struct Client;
    void AcceptWaiting();
    void Pump(Client& client);
    void OnEvents(Client& client, short events);
    void Receive(Client& client);
    void Send(Client& client);
    void CloseFinished();

    Digitizer& m_digitizer;
    platform::Socket m_listen = platform::kNoSocket;
    std::string m_strAddress;
    int m_nPort = 0;
    bool m_bVerbose = false;
    std::vector<std::unique_ptr<Client>> m_clients;
};

} // namespace simdig
