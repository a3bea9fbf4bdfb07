// Sockets on Winsock. What differs from POSIX: the library is started once per process;
// sockets are created without inheritance (WSA_FLAG_NO_HANDLE_INHERIT) and made
// non-blocking with ioctlsocket; there is no SIGPIPE, so sends need no flag; poll() is
// WSAPoll; errors come from WSAGetLastError; and there is no socketpair().
#include "platform/sockets.h"

namespace platform {
namespace {

bool MakeNonBlocking(Socket s)
{
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

} // namespace

bool StartSockets()
{
    // Started once and never cleaned up: sockets may be in use until the process ends.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

Socket OpenBlockingSocket(int family, int type, int protocol)
{
    if (!StartSockets()) return kNoSocket;
    return WSASocketW(family, type, protocol, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

Socket OpenSocket(int family, int type, int protocol)
{
    const Socket s = OpenBlockingSocket(family, type, protocol);
    if (s != kNoSocket && !MakeNonBlocking(s)) {
        const int error = WSAGetLastError();
        closesocket(s);
        WSASetLastError(error);
        return kNoSocket;
    }
    return s;
}

Socket AcceptConnection(Socket listener, sockaddr* peer, socklen_t* length)
{
    // An accepted socket takes its listener's attributes: non-blocking and not inherited.
    const Socket s = accept(listener, peer, length);
    if (s != kNoSocket) {
        MakeNonBlocking(s);
        SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    }
    return s;
}

void CloseSocket(Socket s)
{
    if (s != kNoSocket) closesocket(s);
}

long SendSome(Socket s, const void* data, std::size_t size)
{
    const int chunk = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
    return send(s, static_cast<const char*>(data), chunk, 0);
}

long ReceiveSome(Socket s, void* data, std::size_t size)
{
    const int chunk = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
    return recv(s, static_cast<char*>(data), chunk, 0);
}

bool ShutdownSending(Socket s) { return shutdown(s, SD_SEND) == 0; }

int PollSockets(PollEntry* entries, std::size_t count, int timeoutMs)
{
    if (count == 0) {
        // WSAPoll refuses an empty set; a plain wait is what poll() would do.
        Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return 0;
    }
    return WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
}

bool SetSocketOption(Socket s, int level, int name, int value)
{
    return setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

int PendingSocketError(Socket s)
{
    int error = 0;
    int length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return WSAGetLastError();
    return error;
}

bool SetReceiveTimeout(Socket s, int milliseconds)
{
    const DWORD ms = static_cast<DWORD>(milliseconds);
    return setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) ==
           0;
}

int LastSocketError() { return WSAGetLastError(); }
bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
bool Interrupted(int error) { return error == WSAEINTR; }
bool ConnectInProgress(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
bool ConnectionAborted(int error) { return error == WSAECONNABORTED || error == WSAECONNRESET; }

std::string SocketErrorText(int error)
{
    char text[256] = {};
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.'))
        s.pop_back();
    if (s.empty()) s = "socket error " + std::to_string(error);
    return s;
}

bool MakeSocketPair(Socket ends[2])
{
    // A listener on a free loopback port, one connection to it, and the listener closed.
    ends[0] = ends[1] = kNoSocket;
    const Socket listener = OpenBlockingSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == kNoSocket) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof addr;
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) == 0;
    if (ok) {
        ends[0] = OpenBlockingSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ok = ends[0] != kNoSocket &&
             connect(ends[0], reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    if (ok) {
        // The connection taken must be ours: another program may connect to the port too.
        sockaddr_in ours{}, peer{};
        int oursLength = sizeof ours, peerLength = sizeof peer;
        ends[1] = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        ok = ends[1] != kNoSocket &&
             getsockname(ends[0], reinterpret_cast<sockaddr*>(&ours), &oursLength) == 0 &&
             ours.sin_port == peer.sin_port;
    }
    closesocket(listener);
    if (ok) {
        SetHandleInformation(reinterpret_cast<HANDLE>(ends[1]), HANDLE_FLAG_INHERIT, 0);
        ok = MakeNonBlocking(ends[0]) && MakeNonBlocking(ends[1]);
    }
    if (!ok) {
        CloseSocket(ends[0]);
        CloseSocket(ends[1]);
        ends[0] = ends[1] = kNoSocket;
    }
    return ok;
}

} // namespace platform
