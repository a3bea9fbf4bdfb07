// A raw socket has no END line, so a SCPI server over TCP ends every response message with a
// line feed. That byte is taken as the message's END: a response comes to a session whole,
// as from a 488.2 instrument on a bus. Binary data can contain line feeds, so the framing
// follows the IEEE 488.2 response syntax: a definite-length block "#<n><n digits><bytes>" is
// skipped by its length, and a quoted string by its quotes. On the way out, END on the last
// byte becomes a line feed when the message does not already end with one.
#include "socket_link.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace simvisa {
namespace {

// An answer bigger than this is a broken server; the connection is given up rather than
// letting memory grow without bound.
constexpr size_t kMaxMessage = 64u << 20;

// Empties a string and gives its memory back (assigning std::string() would keep it).
void Release(std::string& s) { std::string().swap(s); }

int RemainingMs(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left.count());
}

} // namespace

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

std::unique_ptr<SocketLink> SocketLink::Connect(const std::string& host, int port,
                                                std::chrono::milliseconds timeout, ViStatus& status)
{
    status = VI_ERROR_RSRC_NFOUND;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    if (getaddrinfo(bare.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
        return nullptr;
    const Clock::time_point deadline = Clock::now() + timeout;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int rc = connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            rc = poll(&p, 1, RemainingMs(deadline)) == 1 ? 0 : -1;
            int err = 0;
            socklen_t len = sizeof err;
            if (rc == 0 && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0))
                rc = -1;
        }
        if (rc != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) return nullptr;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    status = VI_SUCCESS;
    return std::unique_ptr<SocketLink>(new SocketLink(fd));
}

SocketLink::~SocketLink() { close(m_fd); }

ViStatus SocketLink::Write(std::string_view bytes, bool end)
{
    std::lock_guard lock(m_mutex);
    if (m_lost) return VI_ERROR_CONN_LOST;
    std::string out(bytes);
    if (end && (out.empty() || out.back() != '\n')) out += '\n';
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = send(m_fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_fd, POLLOUT, 0};
            if (poll(&p, 1, 10'000) == 1) continue;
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
        pollfd p{m_fd, POLLIN, 0};
        const int ready = poll(&p, 1, RemainingMs(deadline));
        if (ready == 0) return VI_ERROR_TMO;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return VI_ERROR_IO;
        }
        char chunk[65536];
        const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            m_input.append(chunk, static_cast<size_t>(n));
        } else if (n == 0) {
            m_lost = true;
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            m_lost = true;
        }
    }
}

void SocketLink::Clear()
{
    // A raw socket carries no device clear: drop what has arrived and what is waiting.
    std::lock_guard lock(m_mutex);
    Release(m_input);
    char chunk[4096];
    while (recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
    }
}

} // namespace simvisa
