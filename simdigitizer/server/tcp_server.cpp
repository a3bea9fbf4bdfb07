// TcpServer: POSIX sockets, poll(), non-blocking client I/O, bounded buffers.
#include "tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace simdig {
namespace {

// Input held back while a response is on its way; beyond it the server stops reading the
// socket and TCP's flow control holds the client.
constexpr std::size_t kMaxHeldInput = 1 << 20;
constexpr std::size_t kReadChunk = 64 * 1024;

std::runtime_error SystemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

void SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) throw SystemError("fcntl");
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

} // namespace

TcpServer::TcpServer(Digitizer& digitizer, const std::string& address, int port, bool verbose)
    : m_digitizer(digitizer), m_bVerbose(verbose)
{
    if (port < 0 || port > 65535)
        throw std::runtime_error("port out of range: " + std::to_string(port));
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

    m_nListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nListenFd < 0) throw SystemError("socket");
    const int one = 1;
    setsockopt(m_nListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(m_nListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        listen(m_nListenFd, 4) < 0) {
        const auto e = SystemError("cannot listen on " + address + ":" + std::to_string(port));
        close(m_nListenFd);
        throw e;
    }
    socklen_t len = sizeof addr;
    getsockname(m_nListenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    m_strAddress = text;
    m_nPort = ntohs(addr.sin_port);
}

TcpServer::~TcpServer()
{
    if (m_nListenFd >= 0) close(m_nListenFd);
}

void TcpServer::Run(int stopFd)
{
    for (;;) {
        pollfd fds[2] = {{m_nListenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw SystemError("poll");
        }
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int client =
            accept4(m_nListenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (client < 0) continue; // the client gave up already, or a transient shortage
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        if (m_bVerbose)
            std::cerr << "mtq2718-sim: client " << text << ":" << ntohs(peer.sin_port)
                      << " connected\n";
        End end = End::ClientGone;
        try {
            end = Serve(client, stopFd);
        } catch (const std::exception& e) {
            std::cerr << "mtq2718-sim: " << e.what() << '\n';
        }
        close(client);
        m_digitizer.DeviceClear();
        if (m_bVerbose) std::cerr << "mtq2718-sim: client disconnected\n";
        if (end == End::Stop) return;
    }
}

TcpServer::End TcpServer::Serve(int clientFd, int stopFd)
{
    SetNonBlocking(clientFd);
    const int one = 1;
    setsockopt(clientFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string held; // received, not yet given to the digitizer
    std::string out;  // response bytes not yet sent
    std::size_t sent = 0;
    std::vector<char> chunk(kReadChunk);

    for (;;) {
        // Give the digitizer input while it owes no answer and nothing is left to send.
        for (;;) {
            if (sent == out.size()) {
                out.clear();
                sent = 0;
                if (auto r = m_digitizer.Read(std::chrono::steady_clock::now()))
                    out = std::move(*r);
            }
            if (!out.empty() || held.empty() || m_digitizer.AnswerDueAt()) break;
            const std::size_t nl = held.find('\n');
            const std::size_t take = nl == std::string::npos ? held.size() : nl + 1;
            m_digitizer.Write(std::string_view(held).substr(0, take), false);
            held.erase(0, take);
        }

        pollfd fds[2] = {{clientFd, 0, 0}, {stopFd, POLLIN, 0}};
        if (held.size() < kMaxHeldInput) fds[0].events |= POLLIN;
        if (!out.empty()) fds[0].events |= POLLOUT;
        const int timeout = out.empty() ? PollTimeout(m_digitizer.AnswerDueAt()) : -1;
        if (poll(fds, 2, timeout) < 0) {
            if (errno == EINTR) continue;
            throw SystemError("poll");
        }
        if (fds[1].revents != 0) return End::Stop;
        const short ev = fds[0].revents;
        if (ev & POLLIN) {
            const ssize_t n = recv(clientFd, chunk.data(), chunk.size(), 0);
            if (n == 0) return End::ClientGone;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return End::ClientGone;
            if (n > 0) held.append(chunk.data(), static_cast<std::size_t>(n));
        } else if (ev & (POLLERR | POLLHUP | POLLNVAL)) {
            return End::ClientGone;
        }
        if ((ev & POLLOUT) && sent < out.size()) {
            const ssize_t n = send(clientFd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return End::ClientGone;
            if (n > 0) sent += static_cast<std::size_t>(n);
        }
    }
}

} // namespace simdig
