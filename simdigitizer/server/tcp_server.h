// A raw-socket SCPI server in front of one simulated digitizer, as a LAN instrument has.
#pragma once

#include <string>

#include "simdigitizer/digitizer.h"

namespace simdig {

/// @brief Serves one Digitizer on a TCP port, one client at a time.
///
/// Messages are newline-terminated in both directions. The server hands the digitizer one
/// program message at a time and sends its response before it passes on the next, so a
/// client may send several messages ahead (they wait, as in a LAN instrument's input
/// buffer) without interrupting its own queries. A client that goes away, even in the middle
/// of a message, has its unfinished input and unsent output dropped (a device clear); the
/// next client finds the settings as they were.
class TcpServer {
public:
    // Binds and listens on `address` (IPv4, or a name resolving to one) and `port`
    // (0: any free port). Throws std::runtime_error with the reason on failure.
    TcpServer(Digitizer& digitizer, const std::string& address, int port, bool verbose);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    std::string Address() const { return m_strAddress; } // as bound, e.g. "127.0.0.1"
    int Port() const { return m_nPort; }                 // as bound, never 0

    // Serves clients until `stopFd` becomes readable (a self-pipe a signal handler writes).
    void Run(int stopFd);

private:
    enum class End { ClientGone, Stop };
    End Serve(int clientFd, int stopFd);

    Digitizer& m_digitizer;
    int m_nListenFd = -1;
    std::string m_strAddress;
    int m_nPort = 0;
    bool m_bVerbose = false;
};

} // namespace simdig
