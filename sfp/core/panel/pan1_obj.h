// The digitizer's one panel, "Main Panel": it puts the panel form on the screen and owns
// the sample buffers the form's readings fill.
#pragma once

#include "panel/sfp_object.h"

#include <cstdint>
#include <memory>

class CPanelHost;

/// Capacity of each channel's sample buffer, and the largest count a reading uses.
constexpr std::int32_t kSampleBufferSize = 20000;
/// Buffers 1 to 4, one per display trace; this two-channel program uses 1 and 2.
constexpr int kSampleBufferCount = 4;

/// @brief The main panel: creates CPan1Form and keeps its sample buffers for its life.
class CPan1Obj : public CPanel {
public:
    static const SfpRuntimeClass classCPan1Obj;

    /// The panel belongs to app, whose Auto Update it reads and whose current panel it becomes.
    explicit CPan1Obj(CPanelHost& host);
    ~CPan1Obj() override;
    const SfpRuntimeClass* GetRuntimeClass() const override;

    void RefreshSettings() override;
    void CreateForm() override;
    void OnTimerTick() override;

    /// Buffer 1 .. 4, or null while it is not allocated (or the number is out of range).
    std::int16_t* GetSampleBuffer(int channel) const;
    /// Buffer 1 .. 4, allocated for kSampleBufferSize samples on first need and kept;
    /// null when the number is out of range or memory is exhausted.
    std::int16_t* EnsureSampleBuffer(int channel);

private:
    CPanelHost& m_host;
    std::unique_ptr<std::int16_t[]> m_pSampleBuf[kSampleBufferCount];
};
