// TcpServer: one poll() over the listening socket and every client, non-blocking client
// I/O, bounded buffers per client. The same code on POSIX sockets and Winsock (platform/).
#include "tcp_server.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace simdig {
namespace {

// Input received from one client and not yet handed to its connection (because an answer
// is owed first); beyond it the server stops reading that client and TCP holds it back.
constexpr std::size_t kMaxHeldInput = 64 * 1024;

using platform::kNoSocket;

std::runtime_error SystemError(const std::string& what)
{
    return std::runtime_error(what + ": " + platform::SocketErrorText(platform::LastSocketError()));
}

// The longest listen queue the system allows (net.core.somaxconn), so that a burst of
// clients connecting at once is queued, not dropped.
int MaxBacklog()
{
    std::ifstream in("/proc/sys/net/core/somaxconn");
    std::string text;
    int value = 0;
    if (in >> text) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && end == text.data() + text.size() && value > 0) return value;
    }
    return SOMAXCONN;
}

// Milliseconds for poll() until `due`, rounded up so the wake-up is never early.
int PollTimeout(std::optional<std::chrono::steady_clock::time_point> due)
{
    if (!due) return -1;
    const auto now = std::chrono::steady_clock::now();
    if (*due <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
    return ms > 60'000 ? 60'000 : static_cast<int>(ms);
}

// The sooner of two poll() time-outs (-1 is none).
int Sooner(int a, int b)
{
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

// Empties a string and gives its memory back (assigning std::string() would keep it).
void Release(std::string& s) { std::string().swap(s); }

bool Transient(int e) { return platform::WouldBlock(e) || platform::Interrupted(e); }

std::string PeerName(const sockaddr_in& peer)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}

} // namespace

/// @brief One connected client: its socket, its connection to the instrument, its buffers.
struct TcpServer::Client {
    Client(platform::Socket socket, std::string peer, std::unique_ptr<Digitizer> connection)
        : fd(socket), name(std::move(peer)), session(std::move(connection))
    {
    }
    ~Client()
    {
        platform::CloseSocket(fd);
        GiveClientSlot();
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::size_t Held() const { return held.size() - heldPos; }
    bool Sending() const { return sent < out.size(); }

    const platform::Socket fd;
    const std::string name;
    std::unique_ptr<Digitizer> session;
    std::string held; // received, from heldPos on not yet given to the connection
    std::size_t heldPos = 0;
    std::string out; // the response being sent, from `sent` on
    std::size_t sent = 0;
    bool eof = false;  // the client has shut its sending side
    bool gone = false; // the connection broke, or the client is done
};

TcpServer::TcpServer(Digitizer& digitizer, const std::string& address, int port, bool verbose)
    : m_digitizer(digitizer), m_bVerbose(verbose)
{
    if (port < 0 || port > 65535)
        throw std::runtime_error("port out of range: " + std::to_string(port));
    if (!platform::StartSockets()) throw SystemError("sockets");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(address.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr)
        throw std::runtime_error("cannot use address \"" + address + "\": " + gai_strerror(rc));
    sockaddr_in addr{};
    std::memcpy(&addr, found->ai_addr, sizeof addr);
    freeaddrinfo(found);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));

    m_listen = platform::OpenSocket(AF_INET, SOCK_STREAM, 0);
    if (m_listen == kNoSocket) throw SystemError("socket");
#if !defined(_WIN32)
    // A restarted server takes its port back at once. (On Windows the same option would let
    // a second server take a port that is in use: there the default already allows a
    // port whose old connections are closing.)
    platform::SetSocketOption(m_listen, SOL_SOCKET, SO_REUSEADDR, 1);
#endif
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listen, MaxBacklog()) != 0) {
        const auto e = SystemError("cannot listen on " + address + ":" + std::to_string(port));
        platform::CloseSocket(m_listen);
        throw e;
    }
    socklen_t len = sizeof addr;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    m_strAddress = text;
    m_nPort = ntohs(addr.sin_port);
}

TcpServer::~TcpServer()
{
    m_clients.clear();
    platform::CloseSocket(m_listen);
}

void TcpServer::Run(platform::Socket stopSocket)
{
    std::vector<platform::PollEntry> fds;
    std::vector<Client*> polled; // the client of each entry after the first two
    for (;;) {
        for (auto& c : m_clients)
            Pump(*c);
        CloseFinished();

        fds.clear();
        polled.clear();
        fds.push_back({m_listen, POLLIN, 0});
        fds.push_back({stopSocket, POLLIN, 0});
        int timeout = -1;
        for (const auto& c : m_clients) {
            short events = 0;
            if (!c->eof && c->Held() < kMaxHeldInput) events |= POLLIN;
            if (c->Sending())
                events |= POLLOUT;
            else
                timeout = Sooner(timeout, PollTimeout(c->session->AnswerDueAt()));
            // A client that is waited for by nothing is not polled: a half-closed socket
            // reports POLLHUP for as long as it stays open (WSAPoll does), which would wake
            // this loop over and over while an acquisition completes.
            if (events == 0) continue;
            fds.push_back({c->fd, events, 0});
            polled.push_back(c.get());
        }
        if (platform::PollSockets(fds.data(), fds.size(), timeout) < 0) {
            if (platform::Interrupted(platform::LastSocketError())) continue;
            throw SystemError("poll");
        }
        if (fds[1].revents != 0) return;
        // Clients first: accepting adds to the list the poll set was built from, and a
        // client that has gone leaves its place to a newcomer.
        for (std::size_t i = 0; i < polled.size(); ++i)
            OnEvents(*polled[i], fds[i + 2].revents);
        CloseFinished();
        if (fds[0].revents & POLLIN) AcceptWaiting();
    }
}

void TcpServer::AcceptWaiting()
{
    // A bounded number per round: a stream of connections must not keep the server from
    // its clients (the rest wait in the listen queue for the next round).
    for (int round = 0; round < 64; ++round) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const platform::Socket fd =
            platform::AcceptConnection(m_listen, reinterpret_cast<sockaddr*>(&peer), &len);
        if (fd == kNoSocket) {
            const int e = platform::LastSocketError();
            if (platform::Interrupted(e) || platform::ConnectionAborted(e)) continue;
            return; // none left, or a shortage of descriptors: poll() tells again later
        }
        const std::string name = PeerName(peer);
        if (!TakeClientSlot()) {
            if (m_bVerbose)
                std::cerr << "mtq2718-sim: client " << name << " refused: " << kMaxClients
                          << " clients are connected already\n";
            platform::CloseSocket(fd);
            continue;
        }
        platform::SetSocketOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
        m_clients.push_back(std::make_unique<Client>(fd, name, m_digitizer.Connect()));
        if (m_bVerbose) std::cerr << "mtq2718-sim: client " << name << " connected\n";
    }
}

// Hands the client's input to its connection while it owes no answer and nothing is left
// to send; picks up the answer once it is there.
void TcpServer::Pump(Client& c)
{
    if (c.gone) return;
    for (;;) {
        if (!c.Sending()) {
            if (auto r = c.session->Read(std::chrono::steady_clock::now())) c.out = std::move(*r);
        }
        if (c.Sending() || c.Held() == 0 || c.session->AnswerDueAt()) break;
        const std::size_t nl = c.held.find('\n', c.heldPos);
        const std::size_t end = nl == std::string::npos ? c.held.size() : nl + 1;
        c.session->Write(std::string_view(c.held).substr(c.heldPos, end - c.heldPos), false);
        c.heldPos = end;
    }
    if (c.Held() == 0) {
        Release(c.held); // an idle client holds no memory
        c.heldPos = 0;
    }
}

void TcpServer::OnEvents(Client& c, short events)
{
    if (c.gone || events == 0) return;
    // POLLHUP is the end of the client's input: after a shutdown of its sending side,
    // WSAPoll reports POLLHUP alone, without POLLIN, and recv() then gives what is pending
    // and 0. Reading on it sees that end and keeps what the client is owed; only an error
    // with nothing to read drops the client at once.
    if (events & (POLLIN | POLLHUP))
        Receive(c);
    else if (events & (POLLERR | POLLNVAL))
        c.gone = true;
    if (!c.gone && (events & POLLOUT)) Send(c);
}

void TcpServer::Receive(Client& c)
{
    const std::size_t room = kMaxHeldInput - std::min(kMaxHeldInput, c.Held());
    if (room == 0) return;
    char chunk[16 * 1024];
    const long n = platform::ReceiveSome(c.fd, chunk, std::min(room, sizeof chunk));
    if (n > 0) {
        c.held.erase(0, c.heldPos);
        c.heldPos = 0;
        c.held.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
        c.eof = true; // half closed, or closed: what is owed is still sent
        if (m_bVerbose) std::cerr << "mtq2718-sim: client " << c.name << " sends no more\n";
    } else if (n < 0 && !Transient(platform::LastSocketError())) {
        c.gone = true;
    }
}

void TcpServer::Send(Client& c)
{
    if (!c.Sending()) return;
    const long n = platform::SendSome(c.fd, c.out.data() + c.sent, c.out.size() - c.sent);
    if (n > 0) {
        c.sent += static_cast<std::size_t>(n);
        if (!c.Sending()) { // all sent: no capacity kept after a large answer
            Release(c.out);
            c.sent = 0;
        }
    } else if (n < 0 && !Transient(platform::LastSocketError())) {
        c.gone = true;
    }
}

// Drops clients whose connection broke, and half-closed clients that have been given
// everything they are owed (input they left unfinished is dropped with them).
void TcpServer::CloseFinished()
{
    auto finished = [](const std::unique_ptr<Client>& c) {
        return c->gone || (c->eof && c->Held() == 0 && !c->Sending() && !c->session->AnswerDueAt());
    };
    for (const auto& c : m_clients)
        if (m_bVerbose && finished(c))
            std::cerr << "mtq2718-sim: client " << c->name << " disconnected\n";
    m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(), finished), m_clients.end());
}

} // namespace simdig
