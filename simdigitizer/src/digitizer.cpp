// Digitizer: the message interface of the simulated digitizer. Bytes in, messages out, a
// mutex around it all; the SCPI itself is in scpi_parser.cpp, the state in instrument.cpp.
//
// Exchange rules (IEEE 488.2 message exchange, in the small):
// - A program message ends at '\n' or at END; it runs as soon as it is complete.
// - The response to it waits in the output queue until read. A new program message that
//   arrives before the response was read, or while a query still waits for an acquisition,
//   interrupts it: the response is discarded and -410 "Query INTERRUPTED" queued.
// - A message longer than the input buffer is discarded up to its end and -363 "Input
//   buffer overrun" queued; nothing grows without bound.
// - Device clear empties input and output and forgets a waiting query; settings, the error
//   queue and a running acquisition are left alone.
#include "simdigitizer/digitizer.h"

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include "instrument.h"
#include "scpi_parser.h"

namespace simdig {
namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;

// A message as a log line: printable, and not the whole of a half-megabyte block.
std::string Printable(std::string_view s)
{
    constexpr std::size_t kMaxShown = 100;
    std::string out;
    for (std::size_t i = 0; i < s.size() && i < kMaxShown; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (s.size() > kMaxShown) out += "... (" + std::to_string(s.size()) + " bytes)";
    return out;
}

} // namespace

Config DefaultConfig()
{
    Config cfg;
    cfg.input[0] = ChannelInput{Waveform::Sine, 1000.0, 5.0, 0.0, 0.0, 1};
    cfg.input[1] = ChannelInput{Waveform::Square, 2500.0, 2.0, 0.0, 0.02, 2};
    return cfg;
}

struct Digitizer::Impl {
    explicit Impl(Config c) : cfg(std::move(c)), instrument(cfg), parser(instrument) {}

    void Log(char direction, std::string_view text) const
    {
        if (cfg.verbose)
            std::cerr << "mtq2718-sim[" << cfg.serial << "] " << direction << ' ' << Printable(text)
                      << '\n';
    }

    // Finishes a query that waited for the acquisition, once the acquisition is over.
    void ResumeIfDue(Clock::time_point now)
    {
        if (!parser.Waiting() || now < instrument.AcquisitionEnd()) return;
        if (parser.Resume(now) == Parser::Progress::Done) TakeResponse();
    }

    void TakeResponse()
    {
        std::string response = parser.TakeResponse();
        if (!response.empty()) output = std::move(response);
    }

    void CompleteMessage()
    {
        std::string message = std::move(input);
        input.clear();
        if (discarding) {
            discarding = false;
            return;
        }
        if (message.find_first_not_of(" \t\r") == std::string::npos) return;
        Log('>', message);
        const Clock::time_point now = Clock::now();
        ResumeIfDue(now);
        if (output || parser.Waiting()) {
            output.reset();
            parser.Cancel();
            instrument.Errors().Push(err::QueryInterrupted);
        }
        if (parser.Begin(std::move(message), now) == Parser::Progress::Done) TakeResponse();
    }

    Config cfg;
    Instrument instrument;
    Parser parser;
    std::mutex mutex;
    std::condition_variable changed;
    std::string input;                 // the message being received
    bool discarding = false;           // after an overrun, until that message ends
    std::optional<std::string> output; // the response message not yet read
};

Digitizer::Digitizer(Config cfg) : m_pImpl(std::make_unique<Impl>(std::move(cfg)))
{
    std::vector<MatchedHeader> silent;
    for (const std::string& header : m_pImpl->cfg.faults.silentQueries) {
        const auto match = MatchQueryHeader(header);
        if (!match) throw std::invalid_argument("not a query of the digitizer: \"" + header + "\"");
        silent.push_back(*match);
    }
    m_pImpl->parser.SetSilentQueries(std::move(silent));
}

Digitizer::~Digitizer() = default;

void Digitizer::Write(std::string_view bytes, bool end)
{
    Impl& d = *m_pImpl;
    {
        std::lock_guard lock(d.mutex);
        for (char c : bytes) {
            if (c == '\n') {
                d.CompleteMessage();
            } else if (!d.discarding) {
                if (d.input.size() >= kInputBufferSize) {
                    d.instrument.Errors().Push(err::InputBufferOverrun);
                    d.input.clear();
                    d.discarding = true;
                } else {
                    d.input += c;
                }
            }
        }
        if (end && (!d.input.empty() || d.discarding)) d.CompleteMessage();
    }
    d.changed.notify_all();
}

std::optional<std::string> Digitizer::Read(Clock::time_point deadline)
{
    Impl& d = *m_pImpl;
    std::unique_lock lock(d.mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        d.ResumeIfDue(now);
        if (d.output) {
            std::string response = std::move(*d.output);
            d.output.reset();
            d.Log('<', response);
            return response;
        }
        if (now >= deadline) return std::nullopt;
        const bool waiting = d.parser.Waiting();
        const Clock::time_point wake =
            waiting ? std::min(deadline, d.instrument.AcquisitionEnd()) : deadline;
        d.changed.wait_until(lock, wake);
    }
}

void Digitizer::DeviceClear()
{
    Impl& d = *m_pImpl;
    {
        std::lock_guard lock(d.mutex);
        d.Log('>', "(device clear)");
        d.input.clear();
        d.discarding = false;
        d.output.reset();
        d.parser.Cancel();
    }
    d.changed.notify_all();
}

std::optional<Clock::time_point> Digitizer::AnswerDueAt()
{
    Impl& d = *m_pImpl;
    std::lock_guard lock(d.mutex);
    d.ResumeIfDue(Clock::now());
    if (d.output) return Clock::time_point::min();
    if (d.parser.Waiting()) return d.instrument.AcquisitionEnd();
    return std::nullopt;
}

const Config& Digitizer::GetConfig() const { return m_pImpl->cfg; }

} // namespace simdig
