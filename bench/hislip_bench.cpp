// Readings per second over HiSLIP against the raw socket: INIT, FETC1? and FETC2? with
// 2 x 20000 samples from one mtq2718-sim serving both, through the simulated VISA's own
// links (HislipLink, SocketLink) on loopback. What the two transports cost, without the
// rest of the VISA library around them.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hislip_link.h"
#include "socket_link.h"

extern char** environ;

namespace {

using simvisa::Clock;
constexpr int kSamples = 20000;

/// @brief mtq2718-sim with instant acquisitions, its raw socket and HiSLIP on free ports.
struct Server {
    explicit Server(const std::string& config)
    {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = MTQ2718_SIM_PATH;
        std::vector<std::string> args = {program, "--port",   "0",   "--hislip",
                                         "0",     "--config", config};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start mtq2718-sim");
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        socketPort = PortAfter(out[0], "listening on 127.0.0.1:");
        hislipPort = PortAfter(out[0], "hislip listening on 127.0.0.1:");
        ::close(out[0]);
    }
    ~Server()
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    static int PortAfter(int fd, const std::string& prefix)
    {
        std::string line;
        char c;
        while (::read(fd, &c, 1) == 1 && c != '\n')
            line += c;
        if (line.compare(0, prefix.size(), prefix) != 0)
            throw std::runtime_error("mtq2718-sim said: " + line);
        return std::stoi(line.substr(prefix.size()));
    }
    pid_t pid = -1;
    int socketPort = 0;
    int hislipPort = 0;
};

std::unique_ptr<Server> g_server;
// The rate of each run, per transport: on a shared machine, run with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true and compare medians.
std::vector<double> g_rates[2];

double Median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Readings(benchmark::State& state, simvisa::DeviceLink& link, std::vector<double>& rates)
{
    const auto ask = [&](const std::string& message) {
        if (link.Write(message, true) < VI_SUCCESS) throw std::runtime_error("write failed");
    };
    std::string answer;
    std::size_t bytes = 0;
    try {
        ask("*RST;:SAMP:COUN " + std::to_string(kSamples));
        const auto start = Clock::now();
        for (auto _ : state) {
            ask("INIT");
            for (const char* fetch : {"FETC1?", "FETC2?"}) {
                ask(fetch);
                if (link.Read(Clock::now() + std::chrono::seconds(10), answer) < VI_SUCCESS ||
                    answer.size() != 2 + 5 + 2 * kSamples + 1)
                    throw std::runtime_error("read failed");
                bytes += answer.size();
            }
        }
        const std::chrono::duration<double> took = Clock::now() - start;
        if (took.count() > 0)
            rates.push_back(static_cast<double>(state.iterations()) / took.count());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.counters["readings_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_Socket(benchmark::State& state)
{
    ViStatus status = VI_SUCCESS;
    auto link = simvisa::SocketLink::Connect("127.0.0.1", g_server->socketPort,
                                             std::chrono::seconds(5), status);
    if (!link) return state.SkipWithError("cannot connect the raw socket");
    Readings(state, *link, g_rates[0]);
}

void BM_Hislip(benchmark::State& state)
{
    ViStatus status = VI_SUCCESS;
    auto link = simvisa::HislipLink::Connect("127.0.0.1", g_server->hislipPort, "hislip0",
                                             std::chrono::seconds(5), status);
    if (!link) return state.SkipWithError("cannot open the HiSLIP session");
    Readings(state, *link, g_rates[1]);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    const std::string config = std::string(tmp && *tmp ? tmp : "/tmp") + "/hislip_bench." +
                               std::to_string(getpid()) + ".yaml";
    std::ofstream(config, std::ios::trunc) << "instant: true\n";
    int status = 0;
    try {
        g_server = std::make_unique<Server>(config);
        benchmark::RegisterBenchmark("socket_INIT_FETC1_FETC2", BM_Socket)->UseRealTime();
        benchmark::RegisterBenchmark("hislip_INIT_FETC1_FETC2", BM_Hislip)->UseRealTime();
        benchmark::RunSpecifiedBenchmarks();
        const double socket = Median(g_rates[0]), hislip = Median(g_rates[1]);
        std::printf("socket_readings_per_s=%.1f (median of %zu runs)\n", socket, g_rates[0].size());
        std::printf("hislip_readings_per_s=%.1f (median of %zu runs)\n", hislip, g_rates[1].size());
        if (socket > 0) std::printf("hislip_vs_socket=%.2f\n", hislip / socket);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hislip_bench: %s\n", e.what());
        status = 1;
    }
    g_server.reset();
    std::remove(config.c_str());
    benchmark::Shutdown();
    return status;
}
