// The simulated digitizer, in this process, behind a session.
#pragma once

#include <memory>

#include "device_link.h"
#include "simdigitizer/digitizer.h"

namespace simvisa {

/// @brief Passes a session's messages to one in-process simulated digitizer.
class DigitizerLink : public DeviceLink {
public:
    explicit DigitizerLink(const simdig::Config& config)
        : m_digitizer(std::make_unique<simdig::Digitizer>(config))
    {
    }
    ViStatus Write(std::string_view bytes, bool end) override
    {
        m_digitizer->Write(bytes, end);
        return VI_SUCCESS;
    }
    ViStatus Read(Clock::time_point deadline, std::string& message) override
    {
        auto answer = m_digitizer->Read(deadline);
        if (!answer) return VI_ERROR_TMO;
        message = std::move(*answer);
        return VI_SUCCESS;
    }
    void Clear() override { m_digitizer->DeviceClear(); }

private:
    std::unique_ptr<simdig::Digitizer> m_digitizer;
};

} // namespace simvisa
