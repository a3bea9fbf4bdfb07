// Stream sockets on POSIX and on Winsock: the same calls under the same names, so that the
// simulated digitizer's server, the simulated VISA's socket resources and their tests are
// written once. Only what differs is here: the socket's type, starting the library,
// non-blocking and non-inherited sockets, sends that never raise SIGPIPE, poll(), errors.
#pragma once

#include <cstddef>
#include <string>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace platform {

#if defined(_WIN32)
using Socket = SOCKET;
inline const Socket kNoSocket = INVALID_SOCKET;
using PollEntry = WSAPOLLFD;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
using PollEntry = pollfd;
#endif

/// Makes sockets usable in this process (Winsock needs WSAStartup once); true when they
/// are. Every other call here starts them itself; a program needs it only for calls of its
/// own (getaddrinfo before its first socket).
bool StartSockets();

/// A socket that never blocks and is not inherited by child processes; kNoSocket on failure
/// (LastSocketError() says why).
Socket OpenSocket(int family, int type, int protocol);
/// A socket as the system makes it (blocking), not inherited; for clients in tests.
Socket OpenBlockingSocket(int family, int type, int protocol);
/// The next waiting connection as a non-blocking, non-inherited socket; kNoSocket when none.
Socket AcceptConnection(Socket listener, sockaddr* peer, socklen_t* length);
void CloseSocket(Socket s);

/// Sends what the connection takes now: the count sent, or -1 (LastSocketError()). A peer
/// that has gone is an error, never a signal that ends the process.
long SendSome(Socket s, const void* data, std::size_t size);
/// Receives up to `size` bytes: the count, 0 at the end of the peer's input, or -1.
long ReceiveSome(Socket s, void* data, std::size_t size);
/// Shuts the sending side (the peer sees the end of its input).
bool ShutdownSending(Socket s);

/// poll() over `count` entries; the number with events, 0 on time-out, -1 on failure.
int PollSockets(PollEntry* entries, std::size_t count, int timeoutMs);

/// setsockopt with an int value.
bool SetSocketOption(Socket s, int level, int name, int value);
/// The socket's pending error (SO_ERROR), e.g. the outcome of a connect that was waited for.
int PendingSocketError(Socket s);
/// A receive time-out for a blocking socket.
bool SetReceiveTimeout(Socket s, int milliseconds);

/// The error of the last failed call in this thread.
int LastSocketError();
/// The call would have had to wait (non-blocking socket).
bool WouldBlock(int error);
/// A signal interrupted the call; try again.
bool Interrupted(int error);
/// A non-blocking connect has begun and completes later.
bool ConnectInProgress(int error);
/// A connection that was taken from the listen queue had already been given up.
bool ConnectionAborted(int error);
/// The error's text for messages.
std::string SocketErrorText(int error);

/// Two connected loopback stream sockets (what socketpair() gives on POSIX), both
/// non-blocking; false when they cannot be made.
bool MakeSocketPair(Socket ends[2]);

} // namespace platform
