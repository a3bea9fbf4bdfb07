// Digitizer: the message interface of the simulated digitizer. Bytes in, messages out, a
// mutex around it all; the SCPI itself is in scpi_parser.cpp, the state in instrument.cpp.
//
// Exchange rules (IEEE 488.2 message exchange, in the small), per connection:
// - A program message ends at '\n' or at END; it runs as soon as it is complete.
// - The response to it waits in the connection's output queue until read (bounded: see
//   scpi_parser.cpp). A new program message that arrives before the response was read, or
//   while a query still waits for an acquisition or a late answer, interrupts it: the
//   response is discarded and -410 "Query INTERRUPTED" queued.
// - A message longer than the input buffer is discarded up to its end and -363 "Input
//   buffer overrun" queued; nothing grows without bound.
// - Device clear empties input and output and forgets a waiting query; settings, the error
//   queue and a running acquisition are left alone. A device clear from another thread
//   stops the message being executed at its next unit, so it never waits for a long one.
// - Connections share the instrument and its mutex: messages run one at a time, whole
//   (a message waiting for the acquisition lets others run meanwhile).
// - Buffers are released when emptied, so that after a large message or answer no buffer
//   keeps its capacity.
#include "simdigitizer/digitizer.h"

#include <algorithm>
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

// The faults of a configuration matched against the command table once.
std::vector<CompiledFault> CompileFaults(const Faults& faults)
{
    std::vector<CompiledFault> compiled;
    auto entryFor = [&](const std::string& header) -> CompiledFault& {
        const auto match = MatchHeader(header);
        if (!match)
            throw std::invalid_argument("not a command of the digitizer: \"" + header + "\"");
        auto it = std::find_if(compiled.begin(), compiled.end(),
                               [&](const CompiledFault& f) { return f.header == *match; });
        if (it != compiled.end()) return *it;
        compiled.push_back(CompiledFault{*match, false, {}, std::nullopt});
        return compiled.back();
    };
    for (const std::string& header : faults.silentQueries) {
        CompiledFault& f = entryFor(header);
        if (!IsQuery(f.header))
            throw std::invalid_argument("not a query of the digitizer: \"" + header + "\"");
        f.silent = true;
    }
    for (const HeaderFault& h : faults.headers) {
        CompiledFault& f = entryFor(h.header);
        if (h.answerDelay.count() < 0)
            throw std::invalid_argument("a negative answer delay for \"" + h.header + "\"");
        if (h.answerDelay.count() > 0) {
            if (!IsQuery(f.header))
                throw std::invalid_argument("\"" + h.header +
                                            "\" is no query: it has no answer to delay");
            f.answerDelay = h.answerDelay;
        }
        if (h.error) f.error = h.error;
    }
    return compiled;
}

} // namespace

Config DefaultConfig()
{
    Config cfg;
    cfg.input[0] = ChannelInput{Waveform::Sine, 1000.0, 5.0, 0.0, 0.0, 1};
    cfg.input[1] = ChannelInput{Waveform::Square, 2500.0, 2.0, 0.0, 0.02, 2};
    return cfg;
}

/// @brief What the connections of one instrument share.
struct Digitizer::Shared {
    explicit Shared(Config c)
        : cfg(std::move(c)), instrument(cfg), faults(CompileFaults(cfg.faults))
    {
    }

    bool StopRequested() const
    {
        const std::atomic<bool>* flag = stop.load();
        return flag != nullptr && flag->load();
    }

    Config cfg;
    Instrument instrument;
    std::vector<CompiledFault> faults;
    std::atomic<const std::atomic<bool>*> stop{nullptr};
    std::mutex mutex; // the instrument and every connection's state
    std::condition_variable changed;
    int connections = 0; // made so far, for the log
};

/// @brief One connection's message exchange.
struct Digitizer::Impl {
    explicit Impl(std::shared_ptr<Shared> s)
        : shared(std::move(s)), parser(shared->instrument), number(++shared->connections)
    {
        parser.SetFaults(&shared->faults);
        parser.SetInterruptCheck([this] { return Interrupted(); });
    }

    // A device clear of this connection or a stop of the instrument is waiting.
    bool Interrupted() const { return clearRequests.load() > 0 || shared->StopRequested(); }

    void Log(char direction, std::string_view text) const
    {
        if (!shared->cfg.verbose) return;
        std::cerr << "mtq2718-sim[" << shared->cfg.serial;
        if (number > 1) std::cerr << '/' << number;
        std::cerr << "] " << direction << ' ' << Printable(text) << '\n';
    }

    // Finishes a query that waited for the acquisition, once the acquisition is over.
    void ResumeIfDue(Clock::time_point now)
    {
        if (!parser.Waiting() || now < shared->instrument.AcquisitionEnd()) return;
        if (parser.Resume(now) == Parser::Progress::Done) TakeResponse();
    }

    void TakeResponse()
    {
        const Clock::time_point due = parser.ResponseDue();
        std::string response = parser.TakeResponse();
        if (response.empty()) return;
        output = std::move(response);
        outputDue = due;
    }

    void DropOutput()
    {
        output.reset();
        outputDue = Clock::time_point::min();
    }

    void CompleteMessage()
    {
        std::string message = std::move(input);
        Release(input);
        if (discarding) {
            discarding = false;
            return;
        }
        if (message.find_first_not_of(" \t\r") == std::string::npos) return;
        Log('>', message);
        const Clock::time_point now = Clock::now();
        ResumeIfDue(now);
        if (output || parser.Waiting()) {
            DropOutput();
            parser.Cancel();
            shared->instrument.Errors().Push(err::QueryInterrupted);
        }
        if (parser.Begin(std::move(message), now) == Parser::Progress::Done) TakeResponse();
    }

    std::shared_ptr<Shared> shared;
    Parser parser;
    const int number;
    std::atomic<int> clearRequests{0}; // device clears waiting for the mutex
    std::string input;                 // the message being received
    bool discarding = false;           // after an overrun, until that message ends
    std::optional<std::string> output; // the response message not yet read
    Clock::time_point outputDue = Clock::time_point::min(); // when it may be read
};

Digitizer::Digitizer(Config cfg) : Digitizer(std::make_shared<Shared>(std::move(cfg))) {}

Digitizer::Digitizer(std::shared_ptr<Shared> shared)
    : m_pImpl(std::make_unique<Impl>(std::move(shared)))
{
}

Digitizer::~Digitizer() = default;

std::unique_ptr<Digitizer> Digitizer::Connect()
{
    std::lock_guard lock(m_pImpl->shared->mutex);
    return std::unique_ptr<Digitizer>(new Digitizer(m_pImpl->shared));
}

void Digitizer::SetStopFlag(const std::atomic<bool>* flag) { m_pImpl->shared->stop.store(flag); }

void Digitizer::Write(std::string_view bytes, bool end)
{
    Impl& d = *m_pImpl;
    Shared& s = *d.shared;
    {
        std::lock_guard lock(s.mutex);
        for (char c : bytes) {
            // A device clear or a stop is waiting: the rest of this input goes with it.
            if (d.Interrupted()) break;
            if (c == '\n') {
                d.CompleteMessage();
            } else if (!d.discarding) {
                if (d.input.size() >= kInputBufferSize) {
                    s.instrument.Errors().Push(err::InputBufferOverrun);
                    Release(d.input);
                    d.discarding = true;
                } else {
                    d.input += c;
                }
            }
        }
        if (end && !d.Interrupted() && (!d.input.empty() || d.discarding)) d.CompleteMessage();
    }
    s.changed.notify_all();
}

std::optional<std::string> Digitizer::Read(Clock::time_point deadline)
{
    Impl& d = *m_pImpl;
    Shared& s = *d.shared;
    std::unique_lock lock(s.mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        d.ResumeIfDue(now);
        if (d.output && now >= d.outputDue) {
            std::string response = std::move(*d.output);
            d.DropOutput();
            d.Log('<', response);
            return response;
        }
        if (now >= deadline) return std::nullopt;
        Clock::time_point wake = deadline;
        if (d.parser.Waiting()) wake = std::min(wake, s.instrument.AcquisitionEnd());
        if (d.output) wake = std::min(wake, d.outputDue);
        s.changed.wait_until(lock, wake);
    }
}

void Digitizer::DeviceClear()
{
    Impl& d = *m_pImpl;
    Shared& s = *d.shared;
    d.clearRequests.fetch_add(1); // a message running meanwhile stops at its next unit
    {
        std::lock_guard lock(s.mutex);
        d.Log('>', "(device clear)");
        Release(d.input);
        d.discarding = false;
        d.DropOutput();
        d.parser.Cancel();
    }
    d.clearRequests.fetch_sub(1);
    s.changed.notify_all();
}

std::optional<Clock::time_point> Digitizer::AnswerDueAt()
{
    Impl& d = *m_pImpl;
    std::lock_guard lock(d.shared->mutex);
    const Clock::time_point now = Clock::now();
    d.ResumeIfDue(now);
    if (d.output) return d.outputDue <= now ? Clock::time_point::min() : d.outputDue;
    if (d.parser.Waiting()) return d.shared->instrument.AcquisitionEnd();
    return std::nullopt;
}

const Config& Digitizer::GetConfig() const { return m_pImpl->shared->cfg; }

} // namespace simdig
