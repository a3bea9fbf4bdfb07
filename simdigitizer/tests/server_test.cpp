// mtq2718-sim as a process: started on a free loopback port, spoken to over TCP, stopped
// by SIGTERM. Every wait is bounded by poll() or a socket time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace simdig::test {
namespace {

constexpr int kTimeoutMs = 10000;

class SimServer {
public:
    explicit SimServer(std::vector<std::string> extraArgs = {})
    {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {MTQ2718_SIM_PATH, "--port", "0"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_outFd = out[0];
    }

    ~SimServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_outFd >= 0) close(m_outFd);
    }

    // The first line of the server's stdout, waiting at most kTimeoutMs.
    std::string FirstLine()
    {
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos) {
            pollfd p{m_outFd, POLLIN, 0};
            if (poll(&p, 1, kTimeoutMs) <= 0 || read(m_outFd, &c, 1) != 1) break;
            line += c;
        }
        return line;
    }

    // SIGTERM, then the exit status once stdout closes (-1 if it does not in time).
    int Stop()
    {
        kill(m_pid, SIGTERM);
        char buf[256];
        for (;;) {
            pollfd p{m_outFd, POLLIN, 0};
            if (poll(&p, 1, kTimeoutMs) <= 0) return -1;
            if (read(m_outFd, buf, sizeof buf) <= 0) break; // EOF: the process has gone
        }
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_outFd = -1;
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
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{kTimeoutMs / 1000, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bConnected = connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { close(m_fd); }
    bool Connected() const { return m_bConnected; }
    void Send(const std::string& s)
    {
        ASSERT_EQ(send(m_fd, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size()));
    }
    // Reads until `n` bytes have arrived (or the time-out).
    std::string Receive(std::size_t n)
    {
        std::string got;
        char buf[4096];
        while (got.size() < n) {
            const ssize_t r = recv(m_fd, buf, std::min(sizeof buf, n - got.size()), 0);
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
    int m_fd = -1;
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

} // namespace
} // namespace simdig::test
