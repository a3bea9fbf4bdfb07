#include "measure/measure_csv.h"

#include "measure/measure_text.h"

#include <optional>

const char kMeasureCsvHeader[] = "channel,measurement,value,unit,min,max,mean,stddev,count,note";

namespace {

// A field as RFC 4180 has it: quoted, with its quotes doubled, when it holds a separator.
void AppendField(std::string& out, const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void AppendNumber(std::string& out, const std::optional<double>& value, double resolution)
{
    if (value) out += FormatMeasurePlain(*value, resolution);
}

void AppendRow(std::string& out, const char* channel, MeasureId id, const CMeasureStatistic& s)
{
    const CMeasureInfo& info = kMeasureInfo[id];
    const CMeasurement& m = s.Current();
    out += channel;
    out += ',';
    out += info.name;
    out += ',';
    AppendNumber(out, m.value, m.resolution);
    out += ',';
    out += info.unit;
    // The statistics show the digits the last value counted supports.
    const double resolution = s.Resolution();
    for (const std::optional<double>& v : {s.Min(), s.Max(), s.Mean(), s.StdDev()}) {
        out += ',';
        AppendNumber(out, v, resolution);
    }
    out += ',';
    out += std::to_string(s.Count());
    out += ',';
    if (m.reason != nullptr) AppendField(out, m.reason);
    out += '\n';
}

} // namespace

void AppendMeasureCsv(std::string& out, const CMeasureStatistics& statistics)
{
    out += kMeasureCsvHeader;
    out += '\n';
    static const char* const kChannels[2] = {"1", "2"};
    for (int ch = 0; ch < 2; ++ch) {
        for (int id = 0; id < kChannelMeasureCount; ++id)
            AppendRow(out, kChannels[ch], static_cast<MeasureId>(id),
                      statistics.Get(ch, static_cast<MeasureId>(id)));
    }
    AppendRow(out, "1-2", MEAS_DELAY, statistics.Get(0, MEAS_DELAY));
    AppendRow(out, "1-2", MEAS_PHASE, statistics.Get(0, MEAS_PHASE));
}
