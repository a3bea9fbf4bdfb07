// Sockets on POSIX: the system's calls, with SOCK_CLOEXEC and SOCK_NONBLOCK, and sends with
// MSG_NOSIGNAL so that a peer that has gone never ends the process.
#include "platform/sockets.h"

#include <cerrno>
#include <cstring>

#include <sys/time.h>
#include <unistd.h>

namespace platform {

bool StartSockets() { return true; }

Socket OpenSocket(int family, int type, int protocol)
{
    return socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
}

Socket OpenBlockingSocket(int family, int type, int protocol)
{
    return socket(family, type | SOCK_CLOEXEC, protocol);
}

Socket AcceptConnection(Socket listener, sockaddr* peer, socklen_t* length)
{
    return accept4(listener, peer, length, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

void CloseSocket(Socket s)
{
    if (s != kNoSocket) close(s);
}

long SendSome(Socket s, const void* data, std::size_t size)
{
    return static_cast<long>(send(s, data, size, MSG_NOSIGNAL));
}

long ReceiveSome(Socket s, void* data, std::size_t size)
{
    return static_cast<long>(recv(s, data, size, 0));
}

bool ShutdownSending(Socket s) { return shutdown(s, SHUT_WR) == 0; }

int PollSockets(PollEntry* entries, std::size_t count, int timeoutMs)
{
    return poll(entries, static_cast<nfds_t>(count), timeoutMs);
}

bool SetSocketOption(Socket s, int level, int name, int value)
{
    return setsockopt(s, level, name, &value, sizeof value) == 0;
}

int PendingSocketError(Socket s)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

bool SetReceiveTimeout(Socket s, int milliseconds)
{
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

int LastSocketError() { return errno; }
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
bool Interrupted(int error) { return error == EINTR; }
bool ConnectInProgress(int error) { return error == EINPROGRESS; }
bool ConnectionAborted(int error) { return error == ECONNABORTED; }
std::string SocketErrorText(int error) { return std::strerror(error); }

bool MakeSocketPair(Socket ends[2])
{
    return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) == 0;
}

} // namespace platform
