// mtq2718-sim: the simulated MT Q2718 digitizer as a SCPI server on a TCP port.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#if defined(__GLIBC__) // known once a C library header is in
#include <malloc.h>
#endif

#include "hislip_server.h"
#include "platform/stop_request.h"
#include "simdigitizer/config_yaml.h"
#include "simdigitizer/digitizer.h"
#include "tcp_server.h"
#include "vxi11_server.h"

namespace {

constexpr const char* kUsage =
    "usage: mtq2718-sim [--port N] [--bind ADDR] [--config FILE.yaml] [--vxi11]\n"
    "                   [--vxi11-port N] [--hislip [PORT]] [--verbose]\n"
    "  Serves a simulated MT Q2718 digitizer over TCP: newline-terminated SCPI messages.\n"
    "  Up to 16 clients at once, each with its own messages and answers, all sharing one\n"
    "  instrument; a connection past that is closed at once. A response message holds at\n"
    "  most 2 MiB; a message whose answers would pass that queues -430 \"Query DEADLOCKED\".\n"
    "  --port N         TCP port (default 5025); 0 picks a free one\n"
    "  --hislip [PORT]  also serve HiSLIP (synchronized mode, version 1.0) on PORT (default\n"
    "                   4880; 0 picks a free one), the same instrument and bounds\n"
    "  --bind ADDR      address to listen on (default 127.0.0.1, loopback only)\n"
    "  --config FILE    digitizer description in YAML (keys: see man mtq2718-sim)\n"
    "  --vxi11          also serve VXI-11 (core and abort channels) and the portmapper on\n"
    "                   port 111, or register with a portmapper running there\n"
    "  --vxi11-port N   the VXI-11 core channel's port (default 0, any free one); implies --vxi11\n"
    "  --verbose        log every message received and sent, and every client, to stderr\n"
    "  -h, --help       this text\n"
    "  --version        print the version\n"
    "  Prints \"listening on ADDR:PORT\" once ready (then\n"
    "  \"hislip listening on ADDR:PORT\" with --hislip); SIGTERM or SIGINT (Ctrl+C or\n"
    "  Ctrl+Break on Windows) stop it.\n";

int UsageError(const std::string& message)
{
    std::cerr << "mtq2718-sim: " << message << "\n" << kUsage;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int port = 5025;
    std::string bindAddress = "127.0.0.1";
    std::optional<std::string> configFile;
    bool verbose = false;
    std::optional<int> vxi11Port;
    std::optional<int> hislipPort;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.erase(eq);
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < argc) return std::string(argv[++i]);
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "mtq2718-sim " << SFP_VERSION << '\n';
            return 0;
        } else if (arg == "--verbose" || arg == "-v") {
            verbose = true;
        } else if (arg == "--port") {
            const auto v = value();
            if (!v) return UsageError("--port needs a number");
            const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
            if (ec != std::errc() || end != v->data() + v->size() || port < 0 || port > 65535)
                return UsageError("--port needs a number from 0 to 65535, not \"" + *v + "\"");
        } else if (arg == "--vxi11") {
            if (!vxi11Port) vxi11Port = 0;
        } else if (arg == "--vxi11-port") {
            const auto v = value();
            int n = -1;
            const auto [end, ec] =
                v ? std::from_chars(v->data(), v->data() + v->size(), n) : std::from_chars_result{};
            if (!v || ec != std::errc() || end != v->data() + v->size() || n < 0 || n > 65535)
                return UsageError("--vxi11-port needs a number from 0 to 65535");
            vxi11Port = n;
        } else if (arg == "--hislip") {
            if (!simdig::ParseHislipOption(inlineValue, argc, argv, i, hislipPort))
                return UsageError("--hislip takes a port from 0 to 65535");
        } else if (arg == "--bind") {
            const auto v = value();
            if (!v || v->empty()) return UsageError("--bind needs an address");
            bindAddress = *v;
        } else if (arg == "--config") {
            const auto v = value();
            if (!v || v->empty()) return UsageError("--config needs a file name");
            configFile = *v;
        } else {
            return UsageError("unknown argument \"" + arg + "\"");
        }
    }

    simdig::Config cfg = simdig::DefaultConfig();
    if (configFile) {
        try {
            cfg = simdig::ConfigFromYaml(YAML::LoadFile(*configFile));
        } catch (const simdig::ConfigError& e) {
            std::cerr << "mtq2718-sim: " << *configFile << ":" << e.line << ": " << e.message
                      << '\n';
            return 2;
        } catch (const YAML::BadFile&) {
            std::cerr << "mtq2718-sim: cannot read " << *configFile << '\n';
            return 2;
        } catch (const YAML::Exception& e) {
            std::cerr << "mtq2718-sim: " << *configFile << ":" << e.mark.line + 1 << ": " << e.msg
                      << '\n';
            return 2;
        }
    }
    if (verbose) cfg.verbose = true;

#if defined(__GLIBC__)
    // Answers of half a megabyte come and go: with a fixed threshold such buffers are mapped
    // apart and given back to the system when freed, so memory returns to its idle level
    // (glibc would otherwise raise the threshold after the first and keep them in the heap).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif

    // The stop request also stops a message being executed, at its next unit.
    if (!platform::InstallStopHandlers(platform::SecondStop::Repeat)) {
        std::cerr << "mtq2718-sim: cannot install the stop handlers\n";
        return 1;
    }

    try {
        simdig::Digitizer digitizer(cfg);
        digitizer.SetStopFlag(&platform::StopFlag());
        simdig::TcpServer server(digitizer, bindAddress, port, cfg.verbose);
        std::unique_ptr<simdig::Vxi11Server> vxi11;
        if (vxi11Port)
            vxi11 = std::make_unique<simdig::Vxi11Server>(digitizer, bindAddress, *vxi11Port, true,
                                                          cfg.verbose);
        std::unique_ptr<simdig::HislipServer> hislip;
        if (hislipPort)
            hislip = std::make_unique<simdig::HislipServer>(digitizer, bindAddress, *hislipPort,
                                                            cfg.verbose);
        std::cout << "listening on " << server.Address() << ":" << server.Port() << std::endl;
        // Each server its own thread: the instrument runs messages one at a time, whatever
        // connection they come from.
        std::thread vxi11Thread;
        std::string vxi11Failure;
        if (vxi11) {
            std::cout << vxi11->Describe() << std::endl;
            vxi11Thread = std::thread([&] {
                try {
                    vxi11->Run(platform::StopWakeSocket());
                } catch (const std::exception& e) {
                    vxi11Failure = e.what();
                }
            });
        }
        std::thread hislipThread;
        if (hislip) {
            std::cout << "hislip listening on " << hislip->Address() << ":" << hislip->Port()
                      << std::endl;
            hislipThread = std::thread(simdig::RunHislipServer, std::ref(*hislip));
        }
        try {
            server.Run(platform::StopWakeSocket());
        } catch (const std::exception& e) {
            // The LAN servers' threads would run on: the process ends here, at once.
            std::cerr << "mtq2718-sim: " << e.what() << '\n';
            std::_Exit(1);
        }
        if (hislipThread.joinable()) hislipThread.join();
        if (vxi11Thread.joinable()) vxi11Thread.join();
        if (!vxi11Failure.empty()) throw std::runtime_error(vxi11Failure);
    } catch (const std::exception& e) {
        std::cerr << "mtq2718-sim: " << e.what() << '\n';
        return 1;
    }
    if (cfg.verbose) std::cerr << "mtq2718-sim: stopped\n";
    return 0;
}
