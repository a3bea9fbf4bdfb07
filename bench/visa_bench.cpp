// Readings per second through the simulated VISA library: INIT, FETC1? and FETC2? with
// 2 x 20000 samples, with the digitizer in-process and over loopback to mtq2718-sim by raw
// socket, VXI-11 and HiSLIP. All go through libvisa.so, loaded by file name as a program
// loads VISA. The goal: each LAN protocol at least 80 % of the raw socket's rate. On a busy
// machine run it as
//   visa_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// and read the summary lines: each the best of its repetitions.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "visa.h"
#include "visa_loader.h"

extern char** environ;

namespace {

constexpr ViUInt32 kSamples = 20000;

/// @brief The few VISA entry points a reading needs, from the library file, found as the
/// program and the driver find theirs.
struct Visa {
    Visa()
    {
        if (library.LoadFile(SIMVISA_LIBRARY_PATH, {"viOpenDefaultRM", "viOpen", "viClose",
                                                    "viWrite", "viRead", "viSetAttribute"}) !=
            VisaLoadOutcome::Loaded)
            throw std::runtime_error("libvisa.so: " + library.Problem());
        const CVisaFunctions& fn = library.Fn();
        openRm = fn.OpenDefaultRM;
        open = fn.Open;
        close = fn.Close;
        write = fn.Write;
        read = fn.Read;
        setAttr = fn.SetAttribute;
    }
    CVisaLibrary library;
    decltype(&viOpenDefaultRM) openRm;
    decltype(&viOpen) open;
    decltype(&viClose) close;
    decltype(&viWrite) write;
    decltype(&viRead) read;
    decltype(&viSetAttribute) setAttr;
};

Visa& Lib()
{
    static Visa visa;
    return visa;
}

void Send(ViSession s, const std::string& text)
{
    ViUInt32 n = 0;
    if (Lib().write(s, reinterpret_cast<ViConstBuf>(text.data()),
                    static_cast<ViUInt32>(text.size()), &n) < VI_SUCCESS)
        throw std::runtime_error("viWrite failed: " + text);
}

// Reads one whole response message; returns its size.
size_t Receive(ViSession s, std::vector<ViByte>& buf)
{
    size_t total = 0;
    ViStatus status = VI_SUCCESS_MAX_CNT;
    while (status == VI_SUCCESS_MAX_CNT) {
        if (buf.size() - total < 65536) buf.resize(total + 65536);
        ViUInt32 got = 0;
        status = Lib().read(s, buf.data() + total, 65536, &got);
        total += got;
    }
    if (status < VI_SUCCESS) throw std::runtime_error("viRead failed");
    return total;
}

/// @brief mtq2718-sim on a free loopback port, instant acquisitions.
struct Server {
    Server(const std::string& config)
    {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = MTQ2718_SIM_PATH;
        std::vector<char*> argv = {program.data(),
                                   const_cast<char*>("--port"),
                                   const_cast<char*>("0"),
                                   const_cast<char*>("--config"),
                                   const_cast<char*>(config.c_str()),
                                   const_cast<char*>("--vxi11-port"),
                                   const_cast<char*>("0"),
                                   const_cast<char*>("--hislip"),
                                   const_cast<char*>("0"),
                                   nullptr};
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start mtq2718-sim");
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // "listening on 127.0.0.1:P", "vxi11 on 127.0.0.1:P (abort channel A), ...",
        // "hislip listening on 127.0.0.1:P".
        std::string lines[3];
        for (std::string& line : lines) {
            char c;
            while (::read(out[0], &c, 1) == 1 && c != '\n')
                line += c;
        }
        ::close(out[0]);
        const std::string prefix = "listening on 127.0.0.1:";
        if (lines[0].compare(0, prefix.size(), prefix) != 0 ||
            lines[1].compare(0, 5, "vxi11") != 0 || lines[2].compare(0, 6, "hislip") != 0)
            throw std::runtime_error("mtq2718-sim said: " + lines[0] + " / " + lines[1] + " / " +
                                     lines[2]);
        port = std::stoi(lines[0].substr(prefix.size()));
        vxi11Port = std::stoi(lines[1].substr(lines[1].find(':') + 1));
        hislipPort = std::stoi(lines[2].substr(lines[2].rfind(':') + 1));
    }
    ~Server()
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
    int port = 0;
    int vxi11Port = 0;
    int hislipPort = 0;
};

std::string WriteFile(const std::string& name, const std::string& text)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "." +
                             std::to_string(getpid()) + ".yaml";
    std::ofstream(path, std::ios::trunc) << text;
    return path;
}

double g_inProcess = 0.0;
double g_tcp = 0.0;
double g_vxi11 = 0.0;
double g_hislip = 0.0;

// INIT + FETC1? + FETC2? on an open session; the readings per second of the timed loop.
void Readings(benchmark::State& state, const std::string& resource, double& rate)
{
    ViSession rm = VI_NULL, s = VI_NULL;
    if (Lib().openRm(&rm) < VI_SUCCESS) {
        state.SkipWithError("viOpenDefaultRM failed");
        return;
    }
    if (Lib().open(rm, resource.c_str(), VI_NO_LOCK, 0, &s) < VI_SUCCESS) {
        Lib().close(rm);
        state.SkipWithError("viOpen failed");
        return;
    }
    Lib().setAttr(s, VI_ATTR_TMO_VALUE, 10000);
    std::vector<ViByte> buf;
    size_t bytes = 0;
    try {
        Send(s, "*RST;:SAMP:COUN " + std::to_string(kSamples));
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            Send(s, "INIT");
            Send(s, "FETC1?");
            bytes += Receive(s, buf);
            Send(s, "FETC2?");
            bytes += Receive(s, buf);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // The best of the repetitions (--benchmark_repetitions=N): on a shared machine the
        // others' load only ever slows a run down.
        if (took.count() > 0)
            rate = std::max(rate, static_cast<double>(state.iterations()) / took.count());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.counters["readings_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    Lib().close(rm); // closes the session too
}

std::string g_socketName;
std::string g_vxi11Name;
std::string g_hislipName;

void BM_InProcess(benchmark::State& state) { Readings(state, "VXI0::24::INSTR", g_inProcess); }
void BM_Tcp(benchmark::State& state) { Readings(state, g_socketName, g_tcp); }
void BM_Vxi11(benchmark::State& state) { Readings(state, g_vxi11Name, g_vxi11); }
void BM_Hislip(benchmark::State& state) { Readings(state, g_hislipName, g_hislip); }

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string digitizer = WriteFile("visa_bench_digitizer", "instant: true\n");
    int status = 0;
    try {
        Server server(digitizer);
        g_socketName = "TCPIP0::127.0.0.1::" + std::to_string(server.port) + "::SOCKET";
        // The VXI-11 core port is given, so that no portmapper is needed; LAN names that the
        // file does not list are tried on the network.
        g_vxi11Name = "TCPIP0::127.0.0.1," + std::to_string(server.vxi11Port) + "::inst0::INSTR";
        g_hislipName =
            "TCPIP0::127.0.0.1::hislip0," + std::to_string(server.hislipPort) + "::INSTR";
        const std::string system = WriteFile("visa_bench_system", "resources:\n"
                                                                  "  - name: VXI0::24::INSTR\n"
                                                                  "    digitizer: {instant: true}\n"
                                                                  "  - name: " +
                                                                      g_socketName + "\n");
        setenv("SIMVISA_CONFIG", system.c_str(), 1);
        benchmark::RegisterBenchmark("inprocess_INIT_FETC1_FETC2", BM_InProcess)->UseRealTime();
        benchmark::RegisterBenchmark("tcp_INIT_FETC1_FETC2", BM_Tcp)->UseRealTime();
        benchmark::RegisterBenchmark("vxi11_INIT_FETC1_FETC2", BM_Vxi11)->UseRealTime();
        benchmark::RegisterBenchmark("hislip_INIT_FETC1_FETC2", BM_Hislip)->UseRealTime();
        benchmark::RunSpecifiedBenchmarks();
        std::printf("inprocess_readings_per_s=%.1f\n", g_inProcess);
        std::printf("tcp_readings_per_s=%.1f\n", g_tcp);
        std::printf("vxi11_readings_per_s=%.1f (%.0f %% of tcp)\n", g_vxi11,
                    g_tcp > 0 ? 100.0 * g_vxi11 / g_tcp : 0.0);
        std::printf("hislip_readings_per_s=%.1f (%.0f %% of tcp)\n", g_hislip,
                    g_tcp > 0 ? 100.0 * g_hislip / g_tcp : 0.0);
        std::remove(system.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "visa_bench: %s\n", e.what());
        status = 1;
    }
    std::remove(digitizer.c_str());
    benchmark::Shutdown();
    return status;
}
