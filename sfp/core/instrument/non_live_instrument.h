// The emulated instrument the panel drives when no digitizer can be reached.
#pragma once

#include "instrument/instrument.h"

/// @brief Fixed settings and synthetic sine/cosine readings; never fails.
class CNonLiveInstrument final : public CInstrument {
public:
    CNonLiveInstrument() = default;
    ~CNonLiveInstrument() override;

    /// Tells the operator that there is nothing to reset.
    void Reset() override;
};
