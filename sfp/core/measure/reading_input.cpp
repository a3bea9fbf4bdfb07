#include "measure/reading_input.h"

#include <algorithm>

CMeasureInput MeasureInputOf(const CReadingView& reading)
{
    CMeasureInput input;
    for (int ch = 0; ch < 2; ++ch)
        input.channel[ch] = {reading.channel[ch].codes, reading.channel[ch].range};
    input.count = static_cast<std::size_t>(std::max(reading.count, 0));
    input.samplePeriod = reading.period > 0.0 ? reading.period : 0.0;
    input.firstSampleTime = 0.0;
    return input;
}
