// A raw socket has no END line, so a SCPI server over TCP ends every response message with a
// line feed. That byte is taken as the message's END: a response comes to a session whole,
// as from a 488.2 instrument on a bus. Binary data can contain line feeds, so the framing
// follows the IEEE 488.2 response syntax: a definite-length block "#<n><n digits><bytes>" is
// skipped by its length, and a quoted string by its quotes. On the way out, END on the last
// byte becomes a line feed when the message does not already end with one.
#include "socket_link.h"

#include <algorithm>
#include <cstring>

namespace simvisa {
namespace {

// An answer bigger than this is a broken server; the connection is given up rather than
// letting memory grow without bound.
constexpr size_t kMaxMessage = 64u << 20;

// Empties a string and gives its memory back (assigning std::string() would keep it).
void Release(std::string& s) { std::string().swap(s); }

} // namespace

int RemainingMs(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left.count());
}

size_t FindMessageEnd(std::string_view data)
{
    size_t i = 0;
    char quote = 0;
    while (i < data.size()) {
        const char c = data[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            ++i;
            continue;
        }
        if (c == '#' && i + 1 < data.size() && data[i + 1] >= '1' && data[i + 1] <= '9') {
            const size_t digits = static_cast<size_t>(data[i + 1] - '0');
            // A non-digit among the length digits received so far means no block starts
            // here; only a header whose every digit so far is one waits for the rest, so the
            // end never depends on bytes that come after it.
            const size_t received = std::min(digits, data.size() - (i + 2));
            size_t length = 0;
            bool numeric = true;
            for (size_t k = 0; k < received && numeric; ++k) {
                const char d = data[i + 2 + k];
                numeric = d >= '0' && d <= '9';
                length = length * 10 + static_cast<size_t>(d - '0');
            }
            if (numeric && received < digits) return 0; // header not complete yet
            if (numeric) {
                i += 2 + digits + length;
                if (i >= data.size()) return 0; // block not complete yet
                continue;
            }
        } else if (c == '#' && i + 1 == data.size()) {
            return 0; // cannot tell yet whether a block starts here
        }
        if (c == '\n') return i + 1;
        ++i;
    }
    return 0;
}

platform::Socket ConnectStream(const std::string& host, int port, std::chrono::milliseconds timeout,
                               ViStatus& status)
{
    status = VI_ERROR_RSRC_NFOUND;
    if (!platform::StartSockets()) return platform::kNoSocket;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    if (getaddrinfo(bare.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
        return platform::kNoSocket;
    const Clock::time_point deadline = Clock::now() + timeout;
    platform::Socket fd = platform::kNoSocket;
    for (addrinfo* a = found; a != nullptr && fd == platform::kNoSocket; a = a->ai_next) {
        fd = platform::OpenSocket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd == platform::kNoSocket) continue;
        int rc = connect(fd, a->ai_addr, static_cast<socklen_t>(a->ai_addrlen));
        if (rc != 0 && platform::ConnectInProgress(platform::LastSocketError())) {
            // Writable once connected; a refused connection shows as an error (WSAPoll
            // reports it as POLLERR or POLLHUP), which SO_ERROR then names.
            platform::PollEntry p{fd, POLLOUT, 0};
            rc = platform::PollSockets(&p, 1, RemainingMs(deadline)) == 1 ? 0 : -1;
            if (rc == 0 && ((p.revents & POLLOUT) == 0 || platform::PendingSocketError(fd) != 0))
                rc = -1;
        }
        if (rc != 0) {
            platform::CloseSocket(fd);
            fd = platform::kNoSocket;
        }
    }
    freeaddrinfo(found);
    if (fd == platform::kNoSocket) return platform::kNoSocket;
    platform::SetSocketOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    status = VI_SUCCESS;
    return fd;
}

std::unique_ptr<SocketLink> SocketLink::Connect(const std::string& host, int port,
                                                std::chrono::milliseconds timeout, ViStatus& status)
{
    const platform::Socket fd = ConnectStream(host, port, timeout, status);
    if (fd == platform::kNoSocket) return nullptr;
    return std::unique_ptr<SocketLink>(new SocketLink(fd));
}

SocketLink::~SocketLink() { platform::CloseSocket(m_fd); }

ViStatus SocketLink::Write(std::string_view bytes, bool end)
{
    std::lock_guard lock(m_mutex);
    if (m_lost) return VI_ERROR_CONN_LOST;
    std::string out(bytes);
    if (end && (out.empty() || out.back() != '\n')) out += '\n';
    size_t sent = 0;
    while (sent < out.size()) {
        const long n = platform::SendSome(m_fd, out.data() + sent, out.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        const int error = n < 0 ? platform::LastSocketError() : 0;
        if (n < 0 && platform::Interrupted(error)) continue;
        if (n < 0 && platform::WouldBlock(error)) {
            platform::PollEntry p{m_fd, POLLOUT, 0};
            if (platform::PollSockets(&p, 1, 10'000) == 1) continue;
            return VI_ERROR_TMO;
        }
        m_lost = true;
        return VI_ERROR_CONN_LOST;
    }
    return VI_SUCCESS;
}

ViStatus SocketLink::Read(Clock::time_point deadline, std::string& message)
{
    std::lock_guard lock(m_mutex);
    for (;;) {
        const size_t end = FindMessageEnd(m_input);
        if (end > 0) {
            if (end == m_input.size()) {
                message = std::move(m_input);
                Release(m_input); // no capacity kept after a large answer
            } else {
                message = m_input.substr(0, end);
                m_input.erase(0, end);
                if (m_input.capacity() > 4 * m_input.size() + 65536) m_input.shrink_to_fit();
            }
            return VI_SUCCESS;
        }
        if (m_lost) return VI_ERROR_CONN_LOST;
        if (m_input.size() > kMaxMessage) {
            m_input.clear();
            m_lost = true;
            return VI_ERROR_IO;
        }
        // POLLHUP (the server closed; WSAPoll reports it without POLLIN) wakes this too:
        // the receive below then gives what is left, then 0.
        platform::PollEntry p{m_fd, POLLIN, 0};
        const int ready = platform::PollSockets(&p, 1, RemainingMs(deadline));
        if (ready == 0) return VI_ERROR_TMO;
        if (ready < 0) {
            if (platform::Interrupted(platform::LastSocketError())) continue;
            return VI_ERROR_IO;
        }
        char chunk[65536];
        const long n = platform::ReceiveSome(m_fd, chunk, sizeof chunk);
        if (n > 0) {
            m_input.append(chunk, static_cast<size_t>(n));
        } else if (n == 0) {
            m_lost = true;
        } else {
            const int error = platform::LastSocketError();
            if (!platform::Interrupted(error) && !platform::WouldBlock(error)) m_lost = true;
        }
    }
}

void SocketLink::Clear()
{
    // A raw socket carries no device clear: drop what has arrived and what is waiting.
    std::lock_guard lock(m_mutex);
    Release(m_input);
    char chunk[4096];
    while (platform::ReceiveSome(m_fd, chunk, sizeof chunk) > 0) { // the socket never blocks
    }
}

} // namespace simvisa
