// mtq2718-sim as a process: started on a free loopback port, spoken to over TCP, stopped
// by a stop request (SIGTERM; on Windows its stop event). Every wait is bounded by poll()
// or a socket time-out. Also the server under hostile clients: many at once, half closed,
// idle, not reading, asking for too much.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/sockets.h"
#include "test_support.h"

namespace simdig::test {
namespace {

constexpr int kTimeoutMs = 10000;

using namespace std::chrono_literals;
using platform::Socket;

constexpr std::size_t kMaxClients = 16;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kReturnsMemory = false; // a sanitizer's allocator holds freed memory back
#else
constexpr bool kReturnsMemory = true;
#endif

class SimServer {
public:
    // With `captureStderr` the server's log is kept for Log(); it must stay short.
    explicit SimServer(std::vector<std::string> extraArgs = {}, bool captureStderr = false)
    {
        std::vector<std::string> args = {MTQ2718_SIM_PATH, "--port", "0"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        using Stream = platform::ChildProcess::Stream;
        if (!m_process.Start(args, std::nullopt, Stream::Pipe(),
                             captureStderr ? Stream::Pipe() : Stream::Null()))
            ADD_FAILURE() << m_process.Error();
    }

    // The server's log so far (with captureStderr).
    std::string Log()
    {
        m_process.ReadErrNow(m_strLog);
        return m_strLog;
    }

    // The server's memory in kB now ("VmRSS") or at its peak ("VmHWM"); -1 if unknown.
    long MemoryKb(const std::string& field) const
    {
        return field == "VmHWM" ? m_process.PeakResidentKb() : m_process.ResidentKb();
    }

    // The first line of the server's stdout, waiting at most kTimeoutMs.
    std::string FirstLine()
    {
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos) {
            if (m_process.ReadOut(&c, 1, kTimeoutMs) != 1) break;
            line += c;
        }
        // The C runtime on Windows ends lines with CR LF.
        if (line.size() >= 2 && line[line.size() - 2] == '\r') line.erase(line.size() - 2, 1);
        return line;
    }

    // A stop request, then the exit status once stdout closes (-1 if it does not in time).
    int Stop()
    {
        m_process.RequestStop();
        char buf[256];
        for (;;) {
            const long n = m_process.ReadOut(buf, sizeof buf, kTimeoutMs);
            if (n == 0) break; // end of output: the process has gone
            if (n < 0) return -1;
        }
        return m_process.Wait(kTimeoutMs);
    }

    long Pid() const { return m_process.Id(); }

private:
    platform::ChildProcess m_process;
    std::string m_strLog;
};

int PortOf(const std::string& listening)
{
    const std::string prefix = "listening on 127.0.0.1:";
    if (listening.rfind(prefix, 0) != 0) return -1;
    return std::stoi(listening.substr(prefix.size()));
}

class Client {
public:
    explicit Client(int port)
    {
        m_fd = platform::OpenBlockingSocket(AF_INET, SOCK_STREAM, 0);
        platform::SetReceiveTimeout(m_fd, kTimeoutMs);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bConnected = connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool Connected() const { return m_bConnected; }
    Socket Fd() const { return m_fd; }
    void Close()
    {
        platform::CloseSocket(m_fd);
        m_fd = platform::kNoSocket;
    }
    // Shuts the sending side, as `nc -N` does after its input.
    void ShutdownSending() { platform::ShutdownSending(m_fd); }
    // Sends as much of `s` as the connection takes without waiting; the count sent.
    std::size_t SendWhatFits(const std::string& s)
    {
        std::size_t sent = 0;
        while (sent < s.size()) {
            platform::PollEntry p{m_fd, POLLOUT, 0};
            if (platform::PollSockets(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) break;
            // A blocking socket that polled writable takes at least part of a small chunk.
            const long n = platform::SendSome(m_fd, s.data() + sent,
                                              std::min<std::size_t>(s.size() - sent, 4096));
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        return sent;
    }
    // Everything until the server closes the connection (or the time-out).
    std::string ReceiveToEnd()
    {
        std::string got;
        char buf[4096];
        for (;;) {
            const long r = platform::ReceiveSome(m_fd, buf, sizeof buf);
            if (r <= 0) break;
            got.append(buf, static_cast<std::size_t>(r));
        }
        return got;
    }
    // Whether the server closes the connection within `ms` without sending anything.
    bool ClosedEmptyWithin(int ms)
    {
        platform::PollEntry p{m_fd, POLLIN, 0};
        if (platform::PollSockets(&p, 1, ms) != 1) return false;
        char c = 0;
        return platform::ReceiveSome(m_fd, &c, 1) == 0;
    }
    void Send(const std::string& s)
    {
        ASSERT_EQ(platform::SendSome(m_fd, s.data(), s.size()), long(s.size()));
    }
    // Reads until `n` bytes have arrived (or the time-out).
    std::string Receive(std::size_t n)
    {
        std::string got;
        char buf[4096];
        while (got.size() < n) {
            const long r = platform::ReceiveSome(m_fd, buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0) break;
            got.append(buf, static_cast<std::size_t>(r));
        }
        return got;
    }
    std::string ReceiveLine()
    {
        std::string got;
        while (got.empty() || got.back() != '\n') {
            const std::string c = Receive(1);
            if (c.empty()) break;
            got += c;
        }
        return got;
    }

private:
    Socket m_fd = platform::kNoSocket;
    bool m_bConnected = false;
};

TEST(ServerTest, AnswersIdentificationAndFetchThenStopsOnSigterm)
{
    SimServer server;
    ASSERT_GT(server.Pid(), 0);
    const int port = PortOf(server.FirstLine());
    ASSERT_GT(port, 0);
    {
        Client c(port);
        ASSERT_TRUE(c.Connected());
        c.Send("*IDN?\n");
        EXPECT_EQ(c.ReceiveLine(), "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00\n");
        // Several messages sent ahead are answered in order, none interrupted.
        c.Send("SAMP:COUN 100;TIM 50E-6\nINIT;:FETC2?\nSYST:ERR?\n");
        const std::string header = c.Receive(5);
        ASSERT_EQ(header, "#3200");
        const std::string rest = c.Receive(201);
        EXPECT_EQ(DecodeBlock(header + rest).size(), 100u);
        EXPECT_EQ(c.ReceiveLine(), "0,\"No error\"\n");
    }
    EXPECT_EQ(server.Stop(), 0);
}

TEST(ServerTest, ClientLeavingMidMessageDoesNotHangTheServer)
{
    SimServer server;
    const int port = PortOf(server.FirstLine());
    ASSERT_GT(port, 0);
    {
        Client c(port);
        ASSERT_TRUE(c.Connected());
        c.Send("SAMP:COUN 77\nSAMP:COU"); // gone before the end of the second message
    }
    {
        Client c(port);
        ASSERT_TRUE(c.Connected());
        c.Send("N 5;:SAMP:COUN?\n"); // not glued to the old half message
        c.Send("SAMP:COUN?\n");
        EXPECT_EQ(c.ReceiveLine(), "77,0\n");
        c.Send("SYST:ERR?\n");
        EXPECT_EQ(c.ReceiveLine(), "-113,\"Undefined header\"\n");
    }
    EXPECT_EQ(server.Stop(), 0);
}

TEST(ServerTest, ConfigFileAndItsErrors)
{
    const std::string good = ::testing::TempDir() + "simdig_server_good.yaml";
    const std::string bad = ::testing::TempDir() + "simdig_server_bad.yaml";
    std::ofstream(good) << "serial: NET42\ninstant: true\n";
    std::ofstream(bad) << "serial: X\nchannel1:\n  shape: wobble\n";
    {
        SimServer server({"--config", good});
        const int port = PortOf(server.FirstLine());
        ASSERT_GT(port, 0);
        Client c(port);
        ASSERT_TRUE(c.Connected());
        c.Send("*IDN?\n");
        EXPECT_EQ(c.ReceiveLine(), "MARVOLD-TESSIAN,Q2718,NET42,A.01.00\n");
        EXPECT_EQ(server.Stop(), 0);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--config", bad}, {"--port", "x"}, {"--frobnicate"}}) {
        SimServer server(args);
        EXPECT_EQ(server.FirstLine(), ""); // never listens
        EXPECT_EQ(server.Stop(), 2) << args[0];
    }
    std::remove(good.c_str());
    std::remove(bad.c_str());
}

// The program's version is the project's; the instrument's firmware revision is its own.
TEST(ServerTest, VersionIsTheProjects)
{
    platform::ChildProcess program;
    ASSERT_TRUE(program.Start({MTQ2718_SIM_PATH, "--version"}, std::nullopt,
                              platform::ChildProcess::Stream::Pipe(),
                              platform::ChildProcess::Stream::Null()))
        << program.Error();
    std::string out;
    char chunk[64];
    for (long n; (n = program.ReadOut(chunk, sizeof chunk, 5000)) > 0;)
        out.append(chunk, static_cast<std::size_t>(n));
    EXPECT_EQ(program.Wait(5000), 0);
    // (A Windows console program's text mode would write "\r\n".)
    if (out.size() >= 2 && out[out.size() - 2] == '\r') out.erase(out.size() - 2, 1);
    EXPECT_EQ(out, "mtq2718-sim " SFP_VERSION "\n");
}

constexpr const char* kIdn = "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00\n";

/// @brief A fresh server for each case, listening on Port().
class ServerClientsTest : public testing::Test {
protected:
    void SetUp() override { Restart({}, false); }
    void Restart(std::vector<std::string> args, bool captureStderr)
    {
        m_pServer.reset();
        m_pServer = std::make_unique<SimServer>(std::move(args), captureStderr);
        m_nPort = PortOf(m_pServer->FirstLine());
        ASSERT_GT(m_nPort, 0);
    }
    SimServer& Server() { return *m_pServer; }
    int Port() const { return m_nPort; }

private:
    std::unique_ptr<SimServer> m_pServer;
    int m_nPort = -1;
};

// Regression: a client that shut its sending side after its queries (printf ... | nc -N)
// was dropped at end-of-file with its answers unsent.
TEST_F(ServerClientsTest, AHalfClosedClientGetsEveryAnswerItIsOwedThenIsClosed)
{
    Client c(Port());
    ASSERT_TRUE(c.Connected());
    // Twenty queries, and an unfinished message that is dropped with the connection.
    c.Send(Repeat("*IDN?\n", 20) + "SAMP:COUN?");
    c.ShutdownSending();
    EXPECT_EQ(c.ReceiveToEnd(), Repeat(kIdn, 20));
    EXPECT_EQ(Server().Stop(), 0);
}

// Regression: 1,500 fetches of the longest acquisition in one message made the server
// build a 786 MB answer and peak at 1.8 GB.
TEST_F(ServerClientsTest, AnAnswerIsBoundedAndMemoryReturnsToIdleAfterIt)
{
    Client c(Port());
    ASSERT_TRUE(c.Connected());
    c.Send("*IDN?\n");
    ASSERT_EQ(c.ReceiveLine(), kIdn);
    const long idleKb = Server().MemoryKb("VmRSS");
    ASSERT_GT(idleKb, 0);
    const std::string greedy = "SAMP:COUN MAX;TIM MIN;:INIT;:FETC?" + Repeat(";FETC?", 1500) + "\n";
    for (int round = 0; round < 3; ++round) {
        c.Send(greedy);
        // Three whole blocks fit the output queue; the response ends after them.
        const std::string answer = c.Receive(3 * (kLargestBlock + 1));
        ASSERT_EQ(answer.size(), 3 * (kLargestBlock + 1));
        ASSERT_EQ(answer.back(), '\n') << "the response goes on past its bound";
        c.Send("SYST:ERR?\n");
        EXPECT_EQ(c.ReceiveLine(), "-430,\"Query DEADLOCKED\"\n");
    }
    c.Send("*IDN?\n");
    EXPECT_EQ(c.ReceiveLine(), kIdn);
    EXPECT_LT(Server().MemoryKb("VmHWM"), 64 * 1024);
    if (kReturnsMemory) {
        EXPECT_LT(Server().MemoryKb("VmRSS"), idleKb + 1024) << "idle: " << idleKb << " kB";
    }
    EXPECT_EQ(Server().Stop(), 0);
}

// Regression: every INIT computed 2 x 262,144 samples under the instrument's lock, so a
// message of 5,950 INIT;ABOR kept SIGTERM waiting for a minute.
TEST_F(ServerClientsTest, SigtermEndsTheServerWithinASecondWhateverAClientSent)
{
    Client c(Port());
    ASSERT_TRUE(c.Connected());
    const std::string busy = "SAMP:COUN MAX;TIM MIN" + Repeat(";:INIT;ABOR", 5950) + "\n";
    c.SendWhatFits(Repeat(busy, 4) + "SAMP:COUN MAX;:INIT;:FETC?" + Repeat(";FETC?", 1500) + "\n");
    // Give the server time to be in the middle of it (the stop must not depend on this).
    std::this_thread::sleep_for(200ms);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Server().Stop(), 0);
    EXPECT_LT(Clock::now() - start, 1s);
}

// Whether a new client is answered, trying again while the server refuses it: it may not
// have seen yet that a place came free.
bool AnsweredOnceAPlaceIsFree(int port)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        Client next(port);
        if (platform::SendSome(next.Fd(), "*IDN?\n", 6) == 6 && next.ReceiveLine() == kIdn)
            return true;
    }
    return false;
}

// A socket connected without waiting, for many clients at once.
Socket ConnectWithoutWaiting(int port)
{
    const Socket fd = platform::OpenSocket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr); // EINPROGRESS or done
    return fd;
}

// Regression: with a listen backlog of 4, out of 200 clients connecting at once 40 had no
// answer within a minute. Now each learns its fate at once: the first kMaxClients are
// answered, the others are closed with nothing sent; none is left hanging.
TEST_F(ServerClientsTest, TwoHundredClientsAtOnceAreAnsweredOrClosedAtOnce)
{
    const int port = Port();
    constexpr std::size_t kClients = 200;
    std::vector<Socket> fds;
    for (std::size_t i = 0; i < kClients; ++i)
        fds.push_back(ConnectWithoutWaiting(port));
    enum class Fate { Pending, Answered, Closed, Broken };
    std::vector<Fate> fate(kClients, Fate::Pending);
    std::vector<bool> asked(kClients, false);
    std::vector<std::string> got(kClients);
    const Clock::time_point deadline = Clock::now() + 5s;
    std::size_t pending = kClients;
    while (pending > 0 && Clock::now() < deadline) {
        std::vector<platform::PollEntry> p;
        for (std::size_t i = 0; i < kClients; ++i)
            p.push_back({fds[i], static_cast<short>(asked[i] ? POLLIN : POLLOUT), 0});
        if (platform::PollSockets(p.data(), p.size(), 100) < 0) break;
        for (std::size_t i = 0; i < kClients; ++i) {
            if (fate[i] != Fate::Pending || p[i].revents == 0) continue;
            // A refused client may see its connection end (FIN) or, when its question had
            // arrived before the close, reset: either way with nothing received.
            auto ended = [&] {
                fate[i] = got[i].empty() ? Fate::Closed : Fate::Broken;
                --pending;
            };
            if (!asked[i]) {
                asked[i] = (p[i].revents & POLLOUT) != 0 &&
                           platform::PendingSocketError(fds[i]) == 0 &&
                           platform::SendSome(fds[i], "*IDN?\n", 6) == 6;
                if (!asked[i]) ended();
                continue;
            }
            char buf[256];
            const long n = platform::ReceiveSome(fds[i], buf, sizeof buf);
            if (n > 0) got[i].append(buf, static_cast<std::size_t>(n));
            if (got[i] == kIdn) {
                fate[i] = Fate::Answered;
                --pending;
            } else if (n == 0 || (n < 0 && !platform::WouldBlock(platform::LastSocketError()))) {
                ended();
            }
        }
    }
    EXPECT_EQ(std::count(fate.begin(), fate.end(), Fate::Answered), long(kMaxClients));
    EXPECT_EQ(std::count(fate.begin(), fate.end(), Fate::Closed), long(kClients - kMaxClients));
    EXPECT_EQ(pending, 0u) << "clients left without an answer or a close";
    for (Socket fd : fds)
        platform::CloseSocket(fd);
    EXPECT_TRUE(AnsweredOnceAPlaceIsFree(port)); // their places are free again
    EXPECT_EQ(Server().Stop(), 0);
}

// Regression: one connected client, even an idle one, blocked every other client.
TEST_F(ServerClientsTest, TwoClientsAtOnceShareTheInstrumentEachWithItsOwnAnswers)
{
    Client idle(Port()), busy(Port());
    ASSERT_TRUE(idle.Connected());
    ASSERT_TRUE(busy.Connected());
    busy.Send("SAMP:COUN 77\n*IDN?\n");
    EXPECT_EQ(busy.ReceiveLine(), kIdn);
    idle.Send("SAMP:COUN?\n"); // the settings are the instrument's
    EXPECT_EQ(idle.ReceiveLine(), "77,0\n");
    // A half message of one client is not glued to the other's, nor lost when the other
    // goes away.
    busy.Send("SAMP:CO");
    idle.Send("SAMP:COUN 5");
    idle.Close();
    busy.Send("UN?\n");
    EXPECT_EQ(busy.ReceiveLine(), "77,0\n");
    EXPECT_EQ(Server().Stop(), 0);
}

TEST_F(ServerClientsTest, AClientThatDoesNotReadItsAnswersStallsNobody)
{
    Client flooder(Port());
    ASSERT_TRUE(flooder.Connected());
    flooder.Send("SAMP:COUN MAX;:INIT\n");
    // Asks for 2 MB answers as long as the connection takes it, and never reads.
    const std::size_t sent = flooder.SendWhatFits(Repeat("FETC1?;FETC2?;FETC1?\n", 100000));
    EXPECT_GT(sent, 0u);
    Client other(Port());
    ASSERT_TRUE(other.Connected());
    const Clock::time_point start = Clock::now();
    other.Send("*IDN?\n");
    EXPECT_EQ(other.ReceiveLine(), kIdn);
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_LT(Server().MemoryKb("VmRSS"), 32 * 1024);
    EXPECT_EQ(Server().Stop(), 0);
}

TEST_F(ServerClientsTest, AConnectionPastTheLimitIsClosedAtOnceWithNothingSent)
{
    Restart({"--verbose"}, true);
    const int port = Port();
    std::vector<std::unique_ptr<Client>> clients;
    for (std::size_t i = 0; i < kMaxClients; ++i) {
        clients.push_back(std::make_unique<Client>(port));
        clients.back()->Send("*IDN?\n");
        ASSERT_EQ(clients.back()->ReceiveLine(), kIdn) << "client " << i + 1;
    }
    Client extra(port);
    ASSERT_TRUE(extra.Connected()); // the system accepts it; the server closes it
    EXPECT_TRUE(extra.ClosedEmptyWithin(1000));
    EXPECT_NE(Server().Log().find("refused"), std::string::npos) << Server().Log();
    // A place that comes free is taken by the next client.
    clients.front()->Close();
    EXPECT_TRUE(AnsweredOnceAPlaceIsFree(port)) << Server().Log();
    EXPECT_EQ(Server().Stop(), 0);
}

} // namespace
} // namespace simdig::test
