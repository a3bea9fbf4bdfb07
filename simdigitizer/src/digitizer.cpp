// Digitizer: placeholder while the instrument is written.
#include "simdigitizer/digitizer.h"

namespace simdig {

Config DefaultConfig() {
    Config cfg;
    cfg.input[0] = ChannelInput{Waveform::Sine, 1000.0, 5.0, 0.0, 0.0, 1};
    cfg.input[1] = ChannelInput{Waveform::Square, 2500.0, 2.0, 0.0, 0.02, 2};
    return cfg;
}

struct Digitizer::Impl {
    Config cfg;
};

Digitizer::Digitizer(Config cfg) : m_pImpl(std::make_unique<Impl>()) { m_pImpl->cfg = std::move(cfg); }
Digitizer::~Digitizer() = default;
void Digitizer::Write(std::string_view, bool) {}
std::optional<std::string> Digitizer::Read(std::chrono::steady_clock::time_point) { return std::nullopt; }
void Digitizer::DeviceClear() {}
const Config& Digitizer::GetConfig() const { return m_pImpl->cfg; }

}  // namespace simdig
